/*
 * Shows a delimited file's first rows in a dialog and lets the user choose the role of each column
 * shown, leave columns out, or take the rows as the nodes of a map. The detection stays unchanged
 * in `detected`, the boxes hold the choices, and Layout() lays those over a copy when they are
 * needed. The choice widgets signal into ShowResult(), which works out what would be added,
 * repaints the cells and enables or disables the accepting buttons. accept() first runs the
 * function given to SetRead and closes the dialog only if that returns true. The file itself is
 * opened here just to count its rows, when the map box is first checked.
 */
#include "gui/CsvImportPreview.h"

#include "data/CsvReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
using Role = CsvLayout::Role;

// The order in which a column's combo box lists the roles. Layout() reads the role from the
// entry's data and not from its position, so the order is free to change. A role missing here
// could not be chosen, and a column starting with it would have no entry to select.
const Role roleOrder[] = {Role::Number, Role::Label, Role::RowNames};

// Table rows above the file's first rows.
constexpr int roleRow = 0;
constexpr int leaveOutRow = 1;
// Row r of detected.firstRows sits in table row firstDataRow + r, so the first one is in table row
// 2. ShowResult() subtracts the same constant to get back to the file's row.
constexpr int firstDataRow = 2;

// Rows are counted in files up to this size only: the count is a
// suggestion for the map's size, the read itself checks it.
constexpr qint64 countLimit = qint64(64) << 20;

// The length goes along, so a text with a zero byte in it is not cut off there.
QString Text(const std::string& s)
{
  return QString::fromUtf8(s.data(), int(s.size()));
}

// `index` counts from 0 and the title from 1: a nameless column at index 2 becomes "(column 3, no
// name)".
QString ColumnTitle(const CsvLayout::Column& c, int index)
{
  return c.name.empty() ? QStringLiteral("(column %1, no name)").arg(index + 1) : Text(c.name);
}

// Gives the reason shown in a column's tool tip. It belongs to the detected role, so it still
// holds after the user has picked another one.
const char* WhyDetected(Role role)
{
  switch (role) {
  case Role::Number:
    return "The first rows hold numbers (or missing values) here.";
  case Role::Label:
    return "Most of the first values here are texts: a label per tuple.";
  case Role::RowNames:
    return "A first column without a name, each value once: R's row names or pandas' index.";
  }
  return "";
}

// R kohonen's units are named V1, V2, ... when its codes are written with write.csv.
bool KohonenUnitNames(const CsvLayout& layout)
{
  // Looks for the column detected as row names; -1 means there is none. Its cells then have to be
  // exactly "V1", "V2" and so on, counted from 1 while r counts from 0. One row too short to have
  // the column, or one other name, gives false.
  int column = -1;
  for (std::size_t c = 0; c < layout.columns.size(); ++c)
    if (layout.columns[c].detected == Role::RowNames)
      column = int(c);
  // Without this test, a layout with no first rows would pass the loop below uncompared and come
  // out as a match.
  if (column < 0 || layout.firstRows.empty())
    return false;
  for (std::size_t r = 0; r < layout.firstRows.size(); ++r) {
    const std::vector<std::string>& row = layout.firstRows[r];
    if (std::size_t(column) >= row.size() ||
        row[std::size_t(column)] != "V" + std::to_string(r + 1))
      return false;
  }
  return true;
}

// The grid closest to a square with `nodes` nodes, the width the longer side.
void GuessGrid(int nodes, int& w, int& h)
{
  // Starts at the whole part of the square root and steps down to the nearest divisor. For 12
  // nodes the root is 3.46, so h is 3 and w is 4; for 7, h = 2 leaves a remainder and the grid
  // becomes 7 x 1. The loop ends at 1 at the latest, which divides everything.
  h = std::max(1, int(std::sqrt(double(nodes))));
  while (h > 1 && nodes % h != 0)
    --h;
  w = std::max(1, nodes / h);
}

QString Quoted(const QString& s)
{
  return QLatin1Char('"') + s + QLatin1Char('"');
}
} // namespace

// The order of building matters. ShowResult() writes to the table, to `adds`, `mapRows` and `add`,
// so it is first called when all of them exist. The two Build methods set their starting values
// before connecting the signals, which keeps it from being called earlier.
CsvImportPreview::CsvImportPreview(QWidget* parent, const QString& file, const CsvLayout& layout,
                                   int fileNumber, int files)
    : QDialog(parent), path(file), detected(layout)
{
  setObjectName(QStringLiteral("csv import preview"));
  const QString name = QFileInfo(path).fileName();
  setWindowTitle(
      files > 1
          ? QStringLiteral("Add data set: %1 (file %2 of %3)").arg(name).arg(fileNumber).arg(files)
          : QStringLiteral("Add data set: %1").arg(name));
  setModal(true);

  // The label shows this text as HTML, so the file name and the summary are escaped: a "<" or "&"
  // in them would otherwise be read as markup.
  QString how = QStringLiteral("<b>%1</b>: %2.")
                    .arg(name.toHtmlEscaped(), Text(detected.Summary()).toHtmlEscaped());
  if (detected.decimal == ',')
    how += QStringLiteral("<br>Numbers are written with decimal commas, as a European spreadsheet "
                          "writes them: \"5,1\" is read as 5.1.");
  how += QStringLiteral("<br>Each column is read as the role above it: a <i>number</i> is a "
                        "component of the data set, a <i>label</i> a text per tuple (a labels "
                        "set of its own), <i>row names</i> the tuples' names.");
  summary = new QLabel(how, this);
  summary->setObjectName(QStringLiteral("csv summary"));
  summary->setWordWrap(true);
  summary->setToolTip(QStringLiteral("How the file is written, as found from its first rows"));

  BuildTable();
  adds = new QLabel(this);
  adds->setObjectName(QStringLiteral("csv result"));
  adds->setWordWrap(true);
  adds->setToolTip(QStringLiteral("What Add stores with the choices as they stand"));
  BuildMapChoices();

  add = new QPushButton(QStringLiteral("Add"), this);
  add->setObjectName(QStringLiteral("csv add button"));
  add->setToolTip(QStringLiteral("Reads the file with the choices above (Enter)"));
  add->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("csv cancel button"));
  cancel->setToolTip(QStringLiteral("Adds nothing of this file"));
  // Push buttons in a dialog are auto-default, so Enter would press Cancel while it has the focus.
  // With this off, Enter goes to Add, the default button.
  cancel->setAutoDefault(false);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(add, QDialogButtonBox::AcceptRole);
  if (fileNumber < files) {
    // For file 2 of 5 three files follow. The last file gets no such button and `addRest` stays
    // null, which ShowResult() has to allow for.
    const int after = files - fileNumber;
    addRest = new QPushButton(
        after == 1 ? QStringLiteral("Add, and the next file as detected")
                   : QStringLiteral("Add, and the next %1 files as detected").arg(after),
        this);
    addRest->setObjectName(QStringLiteral("csv add rest button"));
    addRest->setToolTip(QStringLiteral(
        "Adds this file with the choices above, and the other files chosen as their first rows "
        "say, without a preview each"));
    addRest->setAutoDefault(false);
    buttons->addButton(addRest, QDialogButtonBox::AcceptRole);
    connect(addRest, &QPushButton::clicked, this, [this]() {
      // Set before accept(), so that the read function run from there already sees the choice. If
      // that function refuses, the dialog stays open and the flag is taken back; otherwise a later
      // press of plain Add would carry it along.
      restAsDetected = true;
      accept();
      if (result() != QDialog::Accepted)
        restAsDetected = false;
    });
  }
  buttons->addButton(cancel, QDialogButtonBox::RejectRole);
  // The buttons' own signals are used and not the box's accepted(), which both accepting buttons
  // would send and which could not tell them apart.
  connect(add, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layoutBox = new QVBoxLayout(this);
  layoutBox->addWidget(summary);
  layoutBox->addWidget(table, 1);
  layoutBox->addWidget(adds);
  layoutBox->addWidget(asMap);
  // No member keeps the group box, so it is found by its object name. The name here and the one
  // set in BuildMapChoices() have to stay the same, and BuildMapChoices() has to have run.
  layoutBox->addWidget(findChild<QGroupBox*>(QStringLiteral("map choices")));
  layoutBox->addWidget(buttons);
  resize(820, 560);
  ShowResult();
  add->setFocus();
}

void CsvImportPreview::BuildTable()
{
  // Limits the widgets and not the layout: of 1200 columns, 1000 get a combo box and a check box.
  // `roles` and `leaveOut` receive one entry per shown column, in column order, so an index into
  // them is also an index into detected.columns.
  const int columns = int(std::min<std::size_t>(detected.columns.size(), shownColumns));
  const int dataRows = int(detected.firstRows.size());
  table = new QTableWidget(firstDataRow + dataRows, columns, this);
  table->setObjectName(QStringLiteral("csv preview table"));
  table->setToolTip(QStringLiteral(
      "The file's first rows; above each column its role and whether it is left out"));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setCornerButtonEnabled(false);
  table->setFocusPolicy(Qt::NoFocus);
  QStringList rowTitles = {QStringLiteral("read as"), QStringLiteral("leave out")};
  for (int r = 0; r < dataRows; ++r)
    rowTitles << QString::number(r + 1);
  table->setVerticalHeaderLabels(rowTitles);
  QStringList titles;
  for (int c = 0; c < columns; ++c)
    titles << ColumnTitle(detected.columns[std::size_t(c)], c);
  table->setHorizontalHeaderLabels(titles);

  for (int c = 0; c < columns; ++c) {
    const CsvLayout::Column& column = detected.columns[std::size_t(c)];
    auto* role = new QComboBox(table);
    role->setObjectName(QStringLiteral("csv role %1").arg(c));
    for (Role r : roleOrder) {
      role->addItem(QString::fromLatin1(CsvLayout::RoleName(r)), int(r));
      if (r == column.detected)
        role->setItemData(role->count() - 1, QStringLiteral("As found"), Qt::ToolTipRole);
    }
    // Selected before the signal is connected, because `adds` and `add` are still null here and
    // ShowResult() would use them. The box starts from the layout's `role`, while the tool tip
    // names `detected`; the two are separate fields and can differ.
    role->setCurrentIndex(role->findData(int(column.role)));
    role->setToolTip(QStringLiteral("How %1 is read. Found: %2 %3")
                         .arg(Quoted(titles[c]),
                              QString::fromLatin1(CsvLayout::RoleName(column.detected)),
                              QString::fromLatin1(WhyDetected(column.detected))));
    connect(role, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { ShowResult(); });
    table->setCellWidget(roleRow, c, role);
    roles.push_back(role);

    auto* out = new QCheckBox(table);
    out->setObjectName(QStringLiteral("csv leave out %1").arg(c));
    out->setChecked(column.leftOut);
    out->setToolTip(
        QStringLiteral("Leaves %1 out: it is read past and not kept").arg(Quoted(titles[c])));
    connect(out, &QCheckBox::toggled, this, [this](bool) { ShowResult(); });
    // Centred in its cell.
    auto* holder = new QWidget(table);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(out, 0, Qt::AlignCenter);
    table->setCellWidget(leaveOutRow, c, holder);
    leaveOut.push_back(out);

    for (int r = 0; r < dataRows; ++r) {
      const std::vector<std::string>& row = detected.firstRows[std::size_t(r)];
      // A row with fewer cells than there are columns is filled up with empty items.
      auto* item =
          new QTableWidgetItem(std::size_t(c) < row.size() ? Text(row[std::size_t(c)]) : QString());
      table->setItem(firstDataRow + r, c, item);
    }
  }
  table->resizeColumnsToContents();
  // Keeps widths between 90 and 220 pixels: a narrow column of digits still has room for its combo
  // box, and a long text cannot push the other columns out of view.
  for (int c = 0; c < columns; ++c)
    table->setColumnWidth(c, std::min(std::max(table->columnWidth(c), 90), 220));
  // The file's rows as compact as text; the rows of choices as tall as their boxes.
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
  table->resizeRowToContents(roleRow);
  table->resizeRowToContents(leaveOutRow);
}

void CsvImportPreview::BuildMapChoices()
{
  asMap = new QCheckBox(QStringLiteral("These rows are the prototypes of a map"), this);
  asMap->setObjectName(QStringLiteral("csv as map"));
  asMap->setToolTip(
      QStringLiteral("Reads the table as a map, one row per node: R kohonen's codes (write.csv of\n"
                     "som$codes[[1]]) or another program's codebook. The map is stored as a SOM."));

  auto* group = new QGroupBox(QStringLiteral("Map"), this);
  group->setObjectName(QStringLiteral("map choices"));
  group->setToolTip(QStringLiteral("The grid the rows lie on and the order they come in"));
  width = new QSpinBox(group);
  width->setObjectName(QStringLiteral("csv map width"));
  width->setRange(1, 100000);
  width->setToolTip(QStringLiteral("Nodes per row of the map (kohonen's xdim)"));
  height = new QSpinBox(group);
  height->setObjectName(QStringLiteral("csv map height"));
  height->setRange(1, 100000);
  height->setToolTip(QStringLiteral("Rows of nodes (kohonen's ydim)"));
  topology = new QComboBox(group);
  topology->setObjectName(QStringLiteral("csv map topology"));
  // Topology() goes by position, so Hexagonal has to stay the second entry. The node order below
  // is different: it stores its enum value with each entry.
  topology->addItems({QStringLiteral("Rectangular"), QStringLiteral("Hexagonal")});
  topology->setToolTip(QStringLiteral(
      "How the nodes neighbour each other: as the map was trained (kohonen's topo)"));
  order = new QComboBox(group);
  order->setObjectName(QStringLiteral("csv map node order"));
  for (PrototypeTable::NodeOrder o :
       {PrototypeTable::NodeOrder::SomPak, PrototypeTable::NodeOrder::Kohonen})
    order->addItem(QString::fromLatin1(PrototypeTable::OrderName(o)), int(o));
  order->setToolTip(QStringLiteral(
      "The node each row is: a map from R's kohonen in the wrong order is drawn mirrored"));
  // The row names R's kohonen gives its units.
  const bool kohonen = KohonenUnitNames(detected);
  // The index follows the list above, where Kohonen comes second. It is only a starting value,
  // which the user can change.
  order->setCurrentIndex(kohonen ? 1 : 0);
  mapRows = new QLabel(group);
  mapRows->setObjectName(QStringLiteral("csv map rows"));
  mapRows->setWordWrap(true);
  mapRows->setToolTip(QStringLiteral("The rows of the file against the nodes of the map"));

  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(QStringLiteral("Width:"), group), 0, 0);
  grid->addWidget(width, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Height:"), group), 0, 2);
  grid->addWidget(height, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Topology:"), group), 0, 4);
  grid->addWidget(topology, 0, 5);
  grid->addWidget(new QLabel(QStringLiteral("Node order:"), group), 1, 0);
  grid->addWidget(order, 1, 1, 1, 5);
  grid->addWidget(mapRows, 2, 0, 1, 6);
  group->setVisible(false);

  connect(asMap, &QCheckBox::toggled, this, [this, group](bool on) {
    // -2 means that counting was never tried, so the guess is made once and a size typed in later
    // survives unchecking and checking the box. A file of 12 rows starts as 4 x 3. If the rows
    // could not be counted, width and height keep their values.
    if (on && rows == -2) {
      // The first time: the grid the rows fill, as near a square as they allow.
      int w = 1, h = 1;
      if (Rows() > 0) {
        GuessGrid(rows, w, h);
        width->setValue(w);
        height->setValue(h);
      }
    }
    group->setVisible(on);
    ShowResult();
  });
  for (QSpinBox* s : {width, height})
    connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int) { ShowResult(); });
  for (QComboBox* c : {topology, order})
    connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { ShowResult(); });
}

// The read comes before QDialog::accept(). When it returns false, the dialog is still open with
// its choices, and result() is not Accepted, which the button for the remaining files tests.
// Without a read function the dialog simply closes as accepted.
void CsvImportPreview::accept()
{
  if (!tryRead || tryRead())
    QDialog::accept();
}

int CsvImportPreview::Rows()
{
  if (rows != -2)
    return rows;
  // The failed state is stored first, so each early return below leaves -1 behind and the file is
  // not tried again on the next call.
  rows = -1;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > countLimit)
    return rows;
  const QByteArray content = file.readAll();
  // Counts lines with something on them; a line holding just a carriage return is blank after
  // trimming. The header is taken off: 151 such lines with a header give 150 rows. An empty file
  // stays at 0 instead of going to -1, which would mean "not counted".
  int lines = 0;
  for (const QByteArray& line : content.split('\n'))
    if (!line.trimmed().isEmpty())
      ++lines;
  rows = std::max(0, lines - (detected.header ? 1 : 0));
  return rows;
}

CsvLayout CsvImportPreview::Layout() const
{
  // Starts from a copy of the detection, so the delimiter, the decimal mark, and the columns
  // beyond the shown ones, which have no widgets, pass through as they were found.
  CsvLayout chosen = detected;
  for (std::size_t c = 0; c < roles.size(); ++c) {
    chosen.columns[c].role = static_cast<Role>(roles[c]->currentData().toInt());
    chosen.columns[c].leftOut = leaveOut[c]->isChecked();
  }
  return chosen;
}

bool CsvImportPreview::Changed() const
{
  // Compares end states and not clicks: a role changed and then set back counts as unchanged.
  const CsvLayout chosen = Layout();
  for (std::size_t c = 0; c < chosen.columns.size(); ++c)
    if (chosen.columns[c].role != detected.columns[c].role ||
        chosen.columns[c].leftOut != detected.columns[c].leftOut)
      return true;
  return false;
}

bool CsvImportPreview::AsMap() const
{
  return asMap->isChecked();
}

int CsvImportPreview::MapWidth() const
{
  return width->value();
}

int CsvImportPreview::MapHeight() const
{
  return height->value();
}

MapTopology CsvImportPreview::Topology() const
{
  return topology->currentIndex() == 1 ? MapTopology::Hexagonal : MapTopology::Rectangular;
}

PrototypeTable::NodeOrder CsvImportPreview::Order() const
{
  return static_cast<PrototypeTable::NodeOrder>(order->currentData().toInt());
}

// Computes everything anew from the widgets at each change, so no verdict of an earlier run is
// carried over.
void CsvImportPreview::ShowResult()
{
  const CsvLayout chosen = Layout();
  const QString stem = QFileInfo(path).completeBaseName();
  int numbers = 0, rowNames = 0;
  QStringList labels;
  for (std::size_t c = 0; c < chosen.columns.size(); ++c) {
    const CsvLayout::Column& column = chosen.columns[c];
    // A column left out counts for nothing, row names included. With two columns of row names,
    // leaving one of them out is therefore enough to make the choices valid again.
    if (column.leftOut)
      continue;
    numbers += column.role == Role::Number ? 1 : 0;
    rowNames += column.role == Role::RowNames ? 1 : 0;
    if (column.role == Role::Label)
      labels << Quoted(ColumnTitle(column, int(c)));
  }
  // A column left out is greyed in the rows shown; so is a missing value of
  // a column of numbers, in italics.
  bool missing = false;
  for (int c = 0; c < table->columnCount(); ++c) {
    const CsvLayout::Column& column = chosen.columns[std::size_t(c)];
    for (int r = firstDataRow; r < table->rowCount(); ++r) {
      QTableWidgetItem* item = table->item(r, c);
      if (!item)
        continue;
      // The cell comes from `detected` and not from the table item, whose text may be the word
      // "missing" from an earlier run. Read back from the item, that word would pass for the
      // file's own content once the column's role is changed.
      const std::vector<std::string>& row = detected.firstRows[std::size_t(r - firstDataRow)];
      const std::string cell = std::size_t(c) < row.size() ? row[std::size_t(c)] : std::string();
      // Only a column kept as numbers has gaps; the same marker in a label column is an ordinary
      // text.
      const bool gap = column.role == Role::Number && !column.leftOut && CsvReader::IsMissing(cell);
      missing = missing || gap;
      QString shown = Text(cell);
      if (gap && shown.trimmed().isEmpty())
        shown = QStringLiteral("missing");
      item->setText(shown);
      item->setToolTip(
          gap ? QStringLiteral("A missing value: it takes no part in training, winners and scaling")
              : QString());
      QFont font = item->font();
      font.setItalic(gap);
      item->setFont(font);
      item->setForeground(column.leftOut || gap
                              ? palette().color(QPalette::Disabled, QPalette::Text)
                              : palette().color(QPalette::Text));
    }
  }

  bool can = true;
  QString text;
  if (rowNames > 1) {
    text = QStringLiteral("Only one column can hold row names.");
    can = false;
  } else if (AsMap()) {
    // Both sides go up to 100000, so the product can reach 10000000000, more than a 32-bit int
    // holds.
    const long long nodes = (long long)(MapWidth()) * MapHeight();
    text = QStringLiteral("Adds the map %1 of %2 x %3 nodes (%4), %5 components per node.")
               .arg(Quoted(stem))
               .arg(MapWidth())
               .arg(MapHeight())
               .arg(Topology() == MapTopology::Hexagonal ? QStringLiteral("hexagonal")
                                                         : QStringLiteral("rectangular"))
               .arg(numbers);
    // These refusals replace the sentence built above. Label columns are named first, even when
    // there are no numbers either, since they can be read as numbers to mend both.
    if (!labels.isEmpty()) {
      text = QStringLiteral("A map holds numbers only: leave out %1, or read it as numbers.")
                 .arg(labels.join(QStringLiteral(", ")));
      can = false;
    } else if (numbers == 0) {
      text = QStringLiteral("A map needs at least one column of numbers.");
      can = false;
    }
    // With a known count Add needs an exact match: 150 rows fit 15 x 10, but not 15 x 9 = 135.
    // With -1 there is nothing to compare, and the size does not block Add here.
    if (rows >= 0) {
      const bool fits = nodes == rows;
      mapRows->setText(fits ? QStringLiteral("%1 rows in the file, one per node.").arg(rows)
                            : QStringLiteral("%1 rows in the file, but %2 x %3 = %4 nodes: "
                                             "width times height must be the number of rows.")
                                  .arg(rows)
                                  .arg(MapWidth())
                                  .arg(MapHeight())
                                  .arg(nodes));
      can = can && fits;
    } else {
      mapRows->setText(QStringLiteral("The file is too long to count its rows here: width "
                                      "times height must be their number."));
    }
    if (KohonenUnitNames(detected))
      mapRows->setText(mapRows->text() +
                       QStringLiteral(" The row names V1, V2, ... are R kohonen's unit names."));
  } else if (numbers == 0 && labels.isEmpty()) {
    text = QStringLiteral("Nothing to add: every column is left out.");
    can = false;
  } else {
    // For fish.csv with four columns of numbers and a label column "species" this gives: Adds the
    // data set "fish" of 4 components and the labels of "species" as "fish labels".
    QStringList parts;
    if (numbers > 0)
      parts << QStringLiteral("the data set %1 of %2 %3")
                   .arg(Quoted(stem))
                   .arg(numbers)
                   .arg(numbers == 1 ? QStringLiteral("component") : QStringLiteral("components"));
    if (labels.size() == 1)
      parts << QStringLiteral("the labels of %1 as %2")
                   .arg(labels.first(), Quoted(stem + QStringLiteral(" labels")));
    else if (labels.size() > 1)
      parts << QStringLiteral("%1 labels sets (%2)")
                   .arg(labels.size())
                   .arg(labels.join(QStringLiteral(", ")));
    text = QStringLiteral("Adds ") + parts.join(QStringLiteral(" and ")) + QLatin1Char('.');
    if (rowNames == 1)
      text += QStringLiteral(" The row names are the tuples' names, shown when a fish is picked.");
    if (missing)
      text += QStringLiteral(" Empty cells and markers such as NA are missing values.");
    if (KohonenUnitNames(detected))
      text += QStringLiteral(" The row names V1, V2, ... are R kohonen's unit names: to bring in "
                             "its map, check \"These rows are the prototypes of a map\".");
  }
  if (int(detected.columns.size()) > shownColumns)
    text += QStringLiteral(" (The first %1 of %2 columns are shown; the others are read as "
                           "found.)")
                .arg(shownColumns)
                .arg(detected.columns.size());
  adds->setText(text);
  // Both accepting buttons follow the same verdict, so choices refused here cannot get through by
  // way of the button for the remaining files.
  add->setEnabled(can);
  if (addRest)
    addRest->setEnabled(can);
}
