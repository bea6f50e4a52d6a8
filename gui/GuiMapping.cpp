/*
 * Edits which data component moves each fish parameter, with a list of components at the left and
 * a painted grid of parameters at the right. A component number travels as text: from the list
 * entry's data into the drag, from there into the grid cell, and back to an int when asked for. A
 * drop stores the cell, then emits dropAccepted, which GuiMapping passes on as MappingChangedSig;
 * a dialog opened by double-click writes the cell directly. The caller's mapping array is read
 * here and not written. SetFeatures and SetMapping supply what update then shows, so they come
 * before it.
 */
#include "gui/GuiMapping.h"

#include "data/ComponentNames.h"
#include "glyph/GlyphWrapper.h"
#include "gui/HelpTexts.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <iostream>
#include <vtkAbstractArray.h>

namespace
{
// Cell texts are decimal numbers; anything else reads as component 0.
int textToInt(const QString& text)
{
  // "7" and " 7 " give 7, "-1" gives -1, and an empty text gives 0, not -1.
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? v : 0;
}

const QColor kGray(160, 160, 164);

// Labels that fit `dim` components, or none.
bool labelsFit(const QStringList& labels, int dim)
{
  // The first test keeps an empty label list from counting as a match when dim is 0.
  return dim > 0 && labels.size() == dim;
}

// Entries show the label; the component number travels as the entry's data.
void fillChoices(QListWidget* list, int dim, const QStringList& labels)
{
  const bool named = labelsFit(labels, dim);
  // Constructing an item with the list as parent appends it. With dim 3 the entries are 0, 1, 2
  // and then -1; with dim 0 just -1 is offered.
  for (int i = 0; i < dim; ++i)
  {
    auto* item = new QListWidgetItem(named ? labels[i] : QString::number(i), list);
    item->setData(Qt::UserRole, QString::number(i));
    if (named && labels[i] != QString::number(i))
      item->setToolTip(labels[i]);
  }
  auto* none = new QListWidgetItem(QStringLiteral("-1"), list);
  none->setData(Qt::UserRole, QStringLiteral("-1"));
}

QString componentOf(const QListWidgetItem* item)
{
  // An entry without a number in its data is taken by its text.
  const QVariant number = item->data(Qt::UserRole);
  return number.isValid() ? number.toString() : item->text();
}
} // namespace

// ---------------------------------------------------------------- DragList

DragList::DragList(QWidget* parent, const char* name, uint f) : QListWidget(parent)
{
  Q_UNUSED(f);
  if (name)
    setObjectName(QString::fromUtf8(name));
  setFixedSize(100, 345);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // A long name is cut short with an ellipsis; its tool tip shows it whole.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextElideMode(Qt::ElideRight);
}

void DragList::mousePressEvent(QMouseEvent* e)
{
  // The base class goes first: it makes the pressed entry the current one, which is the entry a
  // following move drags.
  QListWidget::mousePressEvent(e);
  dragging = 1;
}

void DragList::mouseMoveEvent(QMouseEvent* e)
{
  // A move without a held button (mouse tracking) after a release starts nothing.
  if (dragging && e->buttons() != Qt::NoButton)
  {
    // Reset before exec, which blocks until the drag ends, so one press starts at most one drag.
    dragging = 0;
    QListWidgetItem* item = currentItem();
    if (!item)
      return;
    // The drag takes over the mime data, and Qt deletes the drag object itself, so neither is
    // freed here.
    auto* mime = new QMimeData;
    mime->setText(componentOf(item));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
    return;
  }
  dragging = 0;
  QListWidget::mouseMoveEvent(e);
}

// ---------------------------------------------------------------- Tableview

Tableview::Tableview(int zeilZahl, int spaltZahl, int d, QWidget* p, const char* nam)
  : QAbstractScrollArea(p)
  , zeilen(zeilZahl > 0 ? zeilZahl : 0)
  , spalten(spaltZahl > 0 ? spaltZahl : 0)
  , inhalt(static_cast<size_t>(zeilen) * static_cast<size_t>(spalten))
  , zellenFarbe(inhalt.size())
  , dim(d)
{
  // The members are initialised in the order of their declaration: row and column counts, clamped
  // to 0, come first because the size of inhalt is their product, and zellenFarbe takes its size
  // from inhalt. 20 rows of 2 columns make 40 cells, with null texts and invalid colours at first.
  if (nam)
    setObjectName(QString::fromUtf8(nam));
  // No frame, so that two 150-pixel columns fill the 300 pixels exactly.
  setFrameStyle(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The widths from cellWidth, 170 and 130, add up to this 300; changing one means changing the
  // other or this size.
  setFixedSize(300, 345);
  setAcceptDrops(true);
  // Drags arrive at the viewport, which covers the table; the scroll area hands them to the drag
  // handlers below with positions in viewport coordinates.
  viewport()->setAcceptDrops(true);
}

bool Tableview::isCell(int zeile, int spalte) const
{
  // Guards the cell accessors: outside the grid, reads give a null string or an invalid colour and
  // writes are dropped.
  return zeile >= 0 && zeile < zeilen && spalte >= 0 && spalte < spalten;
}

QString Tableview::zellenInhalt(int zeile, int spalte) const
{
  return isCell(zeile, spalte) ? inhalt[indexOf(zeile, spalte)] : QString();
}

// Changes the stored text alone. Callers follow it with repaintCell to make the change visible.
void Tableview::setzeZellenInhalt(int zeile, int spalte, const QString& text)
{
  if (isCell(zeile, spalte))
    inhalt[indexOf(zeile, spalte)] = text;
}

void Tableview::setzeZellenFarbe(int zeile, int spalte, const QColor& farbe)
{
  if (isCell(zeile, spalte))
    zellenFarbe[indexOf(zeile, spalte)] = farbe;
}

QColor Tableview::zellenFarbeVon(int zeile, int spalte) const
{
  return isCell(zeile, spalte) ? zellenFarbe[indexOf(zeile, spalte)] : QColor();
}

void Tableview::setLabels(const QStringList& l)
{
  labels = l;
  viewport()->update();
}

void Tableview::resetAktSpalteZeile()
{
  // The old position is kept so that just this cell is repainted without its highlight. With no
  // current cell, -1 fails isCell and nothing is redrawn.
  const int oldZeile = aktZeile;
  const int oldSpalte = aktSpalte;
  aktZeile = -1;
  aktSpalte = -1;
  if (isCell(oldZeile, oldSpalte))
    repaintCell(oldZeile, oldSpalte);
}

QRect Tableview::cellRect(int zeile, int spalte) const
{
  // Unscrolled, row 3 of column 1 starts at x 170 and y 60 and measures 130 by 20.
  int left = 0;
  for (int s = 0; s < spalte; ++s)
    left += cellWidth(s);
  return QRect(left - horizontalScrollBar()->value(),
               zeile * cellHeight() - verticalScrollBar()->value(), cellWidth(spalte),
               cellHeight());
}

void Tableview::repaintCell(int zeile, int spalte)
{
  if (isCell(zeile, spalte))
    viewport()->update(cellRect(zeile, spalte));
}

void Tableview::cellAt(const QPoint& pos, int& zeile, int& spalte) const
{
  const int x = pos.x() + horizontalScrollBar()->value();
  const int y = pos.y() + verticalScrollBar()->value();
  // Negative coordinates lie outside every cell (integer division rounds toward zero).
  spalte = -1;
  // x = 200 is past column 0 (170) but below 300, so it gives column 1. Beyond the last column the
  // result is spalten, an index isCell rejects; a negative x leaves -1.
  for (int s = 0, left = 0; x >= 0 && s <= spalten; left += cellWidth(s), ++s)
    if (x < left + cellWidth(s) || s == spalten)
    {
      spalte = s;
      break;
    }
  // Without the test, y = -5 would divide to row 0. There is no upper limit, so callers check the
  // row against the grid.
  zeile = y < 0 ? -1 : y / cellHeight();
}

QString Tableview::labelOf(int zeile, int spalte) const
{
  if (spalte != 1 || !isCell(zeile, spalte) || !labelsFit(labels, dim))
    return QString();
  bool ok = false;
  // "-1" or a text that is no number gets no label, and shownText then falls back to the stored
  // text.
  const int c = inhalt[indexOf(zeile, spalte)].toInt(&ok, 10);
  return ok && c >= 0 && c < labels.size() ? labels[c] : QString();
}

void Tableview::setRowNames(const QStringList& names, const QStringList& parts)
{
  rowNames = names;
  rowParts = parts;
  viewport()->update();
}

QString Tableview::shownText(int zeile, int spalte) const
{
  if (!isCell(zeile, spalte))
    return QString();
  if (spalte == 0 && zeile < rowNames.size() && !rowNames[zeile].isEmpty())
    return rowNames[zeile];
  const QString label = labelOf(zeile, spalte);
  return label.isEmpty() ? inhalt[indexOf(zeile, spalte)] : label;
}

QString Tableview::whatsThisAt(const QPoint& pos) const
{
  int zeile = -1;
  int spalte = -1;
  cellAt(pos, zeile, spalte);
  // The row alone decides, so both columns give the same help. The result is rich text, hence the
  // escaping of name and part, and value() yields an empty part if the parts list is shorter than
  // the names.
  if (isCell(zeile, spalte) && zeile < rowNames.size())
    return QStringLiteral("<b>%1</b>: %2.<br>Drag a component from Data Features onto this "
                          "row's second column, or double-click that cell, to choose the "
                          "component that moves it (-1: none).")
        .arg(rowNames[zeile].toHtmlEscaped(), rowParts.value(zeile).toHtmlEscaped());
  return toolTip();
}

bool Tableview::viewportEvent(QEvent* e)
{
  if (e->type() == QEvent::ToolTip)
  {
    auto* help = static_cast<QHelpEvent*>(e);
    int zeile = -1;
    int spalte = -1;
    cellAt(help->pos(), zeile, spalte);
    QString label = labelOf(zeile, spalte);
    if (spalte == 0 && isCell(zeile, spalte) && zeile < rowParts.size() &&
        !rowParts[zeile].isEmpty())
      label = shownText(zeile, 0) + QStringLiteral(": ") + rowParts[zeile];
    // Without a text for this cell the event goes on to the base class, unhandled here. Passing
    // the cell's rectangle makes the tip vanish once the mouse leaves the cell.
    if (!label.isEmpty())
    {
      QToolTip::showText(help->globalPos(), label, viewport(), cellRect(zeile, spalte));
      return true;
    }
  }
  else if (e->type() == QEvent::QueryWhatsThis || e->type() == QEvent::WhatsThis)
  {
    // The viewport itself shows it, as any widget shows its own.
    if (auto* help = dynamic_cast<QHelpEvent*>(e))
      viewport()->setWhatsThis(whatsThisAt(help->pos()));
  }
  return QAbstractScrollArea::viewportEvent(e);
}

void Tableview::paintEvent(QPaintEvent* e)
{
  QPainter p(viewport());
  for (int z = 0; z < zeilen; ++z)
    for (int s = 0; s < spalten; ++s)
    {
      const QRect r = cellRect(z, s);
      if (!r.intersects(e->rect()))
        continue;
      // paintCell draws from (0, 0), so the origin moves to the cell and the clip keeps long text
      // inside. restore undoes both, along with pen and brush, before the next cell.
      p.save();
      p.translate(r.topLeft());
      p.setClipRect(0, 0, r.width(), r.height());
      paintCell(&p, z, s);
      p.restore();
    }
}

void Tableview::paintCell(QPainter* p, int zeile, int spalte)
{
  const int w = cellWidth(spalte);
  const int h = cellHeight();
  // No range check here: paintEvent passes existing cells. An invalid colour, the state before any
  // is set, leaves the background unpainted.
  const QColor farbe = zellenFarbe[indexOf(zeile, spalte)];
  if (farbe.isValid())
    p->fillRect(0, 0, w, h, QBrush(farbe, Qt::SolidPattern));
  p->setPen(QPen(Qt::black, 0, Qt::SolidLine));
  // Each cell draws its right and bottom edges; the left and top ones come from its neighbours.
  p->drawLine(w - 1, 0, w - 1, h - 1);
  p->drawLine(0, h - 1, w - 1, h - 1);
  // Shortened to leave 6 pixels free: 124 of the 130 in column 1. This comes before the highlight
  // is drawn, but the text itself is drawn last so that the highlight does not cover it.
  const QString text = p->fontMetrics().elidedText(shownText(zeile, spalte), Qt::ElideRight, w - 6);
  if (zeile == aktZeile && spalte == aktSpalte)
  {
    p->setBrush(QBrush(Qt::darkBlue, Qt::SolidPattern));
    p->setPen(QPen(Qt::white, 0, Qt::DotLine));
    // Covers pixels 0 to w - 2 (Qt 5 adds the pen's width), leaving the grid line.
    p->drawRect(0, 0, w - 2, h - 2);
    p->setPen(Qt::white);
  }
  else
    p->setPen(Qt::black);
  p->drawText(QRect(0, 0, w, h), Qt::AlignHCenter | Qt::AlignVCenter, text);
}

void Tableview::contentsDragEnterEvent(QDragEnterEvent* e)
{
  // Whether the position fits is decided at the drop, not here.
  if (e->mimeData()->hasFormat(QStringLiteral("text/plain")))
    e->acceptProposedAction();
  else
    e->ignore();
}

void Tableview::contentsDropEvent(QDropEvent* e)
{
  if (!e->mimeData()->hasText())
  {
    e->ignore();
    return;
  }
  const QString text = e->mimeData()->text();
  int zeile = -1;
  int spalte = -1;
  cellAt(e->pos(), zeile, spalte);
  // Drops land in the second column of an existing row; this also turns away the out-of-range
  // indices cellAt can return.
  if (spalte != 1 || zeile < 0 || zeile >= zeilen)
  {
    e->ignore();
    return;
  }
  // Remembered before the move, so the cell losing the highlight can be redrawn.
  const int oldZeile = aktZeile;
  const int oldSpalte = aktSpalte;
  aktZeile = zeile;
  aktSpalte = 1;
  if ((oldZeile != aktZeile || oldSpalte != aktSpalte) && isCell(oldZeile, oldSpalte))
    repaintCell(oldZeile, oldSpalte);
  // With two columns, "3" dropped on row 5 goes to index 5 * 2 + 1 = 11. The text is stored as it
  // came.
  setzeZellenInhalt(zeile, 1, text);
  repaintCell(zeile, 1);
  setzeZellenFarbe(zeile, 1, text == QLatin1String("-1") ? kGray : QColor(Qt::white));
  repaintCell(zeile, 1);
  e->acceptProposedAction();
  // Sent last, so a receiver finds the cell and the current row already updated. The signal
  // carries the component; the row is to be read from aktuelleZeile.
  emit dropAccepted(textToInt(text));
}

void Tableview::contentsMouseDoubleClickEvent(QMouseEvent* e)
{
  int zeile = -1;
  int spalte = -1;
  cellAt(e->pos(), zeile, spalte);
  // Below the last row there is no cell to edit.
  if (spalte != 1 || zeile < 0 || zeile >= zeilen)
    return;
  // As a child of the table the dialog is destroyed with it, so its table pointer does not outlive
  // the table. show returns at once, which is why the dialog deletes itself on closing.
  auto* dialog = new TableDialog(this, dim, zeile, labels);
  dialog->setTable(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void Tableview::dragEnterEvent(QDragEnterEvent* e)
{
  contentsDragEnterEvent(e);
}

void Tableview::dragMoveEvent(QDragMoveEvent* e)
{
  // Acceptance is asked for again as the drag moves, not just on entry.
  if (e->mimeData()->hasFormat(QStringLiteral("text/plain")))
    e->acceptProposedAction();
  else
    e->ignore();
}

void Tableview::dropEvent(QDropEvent* e)
{
  contentsDropEvent(e);
}

void Tableview::mouseDoubleClickEvent(QMouseEvent* e)
{
  contentsMouseDoubleClickEvent(e);
}

// ---------------------------------------------------------------- TableDialog

TableDialog::TableDialog(QWidget* parent, int dim, int r, const QStringList& labels)
  : QDialog(parent), row(r)
{
  setObjectName(QStringLiteral("Dialog"));
  setModal(true);
  auto* lay = new QVBoxLayout(this);
  lay->setObjectName(QStringLiteral("main layout"));
  lay->setContentsMargins(2, 2, 2, 2);
  lay->setSpacing(1);
  list = new QListWidget(this);
  list->setMinimumSize(100, 20 * (dim > 0 ? dim : 0));
  fillChoices(list, dim, labels);
  lay->addWidget(list);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("abbrechen"), this);
  auto* ok = new QPushButton(QStringLiteral("ok"), this);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  lay->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &TableDialog::acceptInput);
}

void TableDialog::acceptInput()
{
  // Without setTable, ok merely closes the dialog. The row was fixed when the dialog opened.
  if (table)
  {
    QListWidgetItem* item = list->currentItem();
    table->setzeZellenInhalt(row, 1, item ? componentOf(item) : QString());
    // White also for "-1": only a drop marks an unmapped cell gray.
    table->setzeZellenFarbe(row, 1, Qt::white);
    table->repaintCell(row, 1);
  }
  accept();
}

// ---------------------------------------------------------------- GuiMapping

GuiMapping::GuiMapping(int paramnumber, int dimension, bool def, QWidget* parent, const char* name)
  : QWidget(parent), paramnum(paramnumber), dim(dimension), defaults(def)
{
  if (name)
    setObjectName(QString::fromUtf8(name));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);

  auto* listBox = new QWidget(this);
  auto* listLayout = new QVBoxLayout(listBox);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  auto* listenLabel = new QLabel(QStringLiteral("Data Features"), listBox);
  listenLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  listenLabel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  listLayout->addWidget(listenLabel);
  list = new DragList(listBox, nullptr, 0);
  list->setToolTip(QStringLiteral(
      "The components of the data the fish show: drag one onto a row of the table at the right,\n"
      "and that parameter of every fish follows the component's values."));
  listLayout->addWidget(list);
  listLayout->addStretch(1);
  lay->addWidget(listBox);

  tableBox = new QWidget(this);
  tableLayout = new QVBoxLayout(tableBox);
  tableLayout->setContentsMargins(0, 0, 0, 0);
  tableLayout->setSpacing(0);
  auto* tableLabel = new QLabel(QStringLiteral("Current Selected Features"), tableBox);
  tableLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  tableLabel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  tableLayout->addWidget(tableLabel);
  // Starts with dimension 0, for which no labels fit. The list stays empty, and names and
  // dimension take effect with the first update.
  table = new Tableview(paramnumber, 2, 0, tableBox, nullptr);
  table->setToolTip(QStringLiteral(
      "Each row is one parameter of the fish (the picture shows where it is); the second column\n"
      "holds the component that moves it, -1 for none. Drop a component from Data Features on a\n"
      "row, or double-click the cell. Help, What's this? and a click on a row says what it "
      "moves."));
  nameRows();
  tableLayout->addWidget(table);
  tableLayout->addStretch(1);
  lay->addWidget(tableBox);

  // The list's 100 pixels and the table's 300 make up the width of 400.
  setMinimumSize(400, 380);
  setMaximumSize(400, 380);
  connect(table, &Tableview::dropAccepted, this, &GuiMapping::MappingChanged);
  setToolTip(QStringLiteral("Drag features from the left list to the second column of the right table"));
  std::cout << "GuiMapping constructor done" << std::endl;
}

int GuiMapping::GetCompForFeature(int feature) const
{
  // A row outside the table answers like an unmapped one. The answer comes from the cell's text,
  // so it includes edits not yet in the mapping array.
  if (!table || feature < 0 || feature >= table->numRows())
    return -1;
  return textToInt(table->zellenInhalt(feature, 1));
}

void GuiMapping::SetFeatures(vtkAbstractArray* data)
{
  // Emptied first, so that data without component names does not keep the labels of the data
  // before it. Labels are copied as text; the array itself is not kept.
  featureLabels.clear();
  const int n = data ? data->GetNumberOfComponents() : 0;
  if (!ComponentNames::HasNames(data))
    return;
  for (int c = 0; c < n; ++c)
    featureLabels.push_back(QString::fromStdString(ComponentNames::Label(data, c)));
}

void GuiMapping::nameRows()
{
  QStringList names;
  QStringList parts;
  // Takes the row count from the current table, so it has to run again after the table is
  // replaced.
  for (int j = 0; j < table->numRows(); ++j)
  {
    const std::string name = GlyphWrapper::GetParameterName(FISH, j, false);
    names << (name.empty() ? QString::number(j)
                           : QString::number(j) + QLatin1Char(' ') + QString::fromStdString(name));
    parts << HelpTexts::ParameterPart(j);
  }
  table->setRowNames(names, parts);
}

void GuiMapping::showSecondColumn(int row)
{
  // Needs an entry for this row whenever mapping is set. An entry of 2 shows "2" on white; an
  // entry of -1, or no array at all, shows "-1" on gray.
  if (mapping && mapping[row] != -1)
  {
    table->setzeZellenInhalt(row, 1, QString::number(mapping[row]));
    table->setzeZellenFarbe(row, 1, Qt::white);
  }
  else
  {
    table->setzeZellenInhalt(row, 1, QStringLiteral("-1"));
    table->setzeZellenFarbe(row, 1, kGray);
  }
  table->repaintCell(row, 1);
}

void GuiMapping::SetMapping(int* m)
{
  std::cout << "inside SetMapping( ... ) in GuiMapping, paramnum = " << paramnum << std::endl;
  // Keeps the pointer, not a copy: the array has to stay alive while it is set here. Later changes
  // in it appear with the next SetMapping or update.
  mapping = m;
  // Both limits count, as SetParamnum can change paramnum without resizing the table.
  for (int i = 0; i < paramnum && i < table->numRows(); ++i)
    showSecondColumn(i);
}

void GuiMapping::update(int paramnumber, int d)
{
  std::cout << "entering GuiMapping update method" << std::endl;
  list->clear();
  // A table's row count is fixed at construction, so another count needs a new table. The tool tip
  // and the signal connection belong to the old object and are set up again; a pointer obtained
  // earlier from parameterTable is no longer valid afterwards.
  if (paramnumber != paramnum)
  {
    auto* t = new Tableview(paramnumber, 2, d, tableBox, nullptr);
    t->setToolTip(table->toolTip());
    delete tableLayout->replaceWidget(table, t); // the old table's layout item is ours
    connect(t, &Tableview::dropAccepted, this, &GuiMapping::MappingChanged);
    delete table;
    table = t;
    // A child added to a parent that is already visible stays hidden until shown.
    table->show();
  }
  // Reads the mapping up to the new count. When the count grows, the larger array must therefore
  // be set before this call.
  for (int j = 0; j < paramnumber; ++j)
  {
    table->setzeZellenInhalt(j, 0, QString::number(j));
    table->setzeZellenFarbe(j, 0, Qt::white);
    table->repaintCell(j, 0);
    showSecondColumn(j);
  }
  table->setDim(d);
  // Four labels against a dimension of 13 are dropped, leaving plain numbers, rather than naming
  // some components wrongly.
  table->setLabels(labelsFit(featureLabels, d) ? featureLabels : QStringList());
  nameRows();
  paramnum = paramnumber;
  dim = d;
  fillChoices(list, d, featureLabels);
  // The earlier highlight belonged to the previous contents.
  table->resetAktSpalteZeile();
  std::cout << "GuiMapping update done" << std::endl;
}

void GuiMapping::update(int d)
{
  update(paramnum, d);
}

void GuiMapping::MappingChanged(int which)
{
  // Listeners connect to this widget, not to the table, so their connections survive a table
  // replacement.
  emit MappingChangedSig(which);
}
