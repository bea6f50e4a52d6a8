/*
 * Builds the dialog that asks how to normalise a data set and turns the user's choices into plain
 * numbers for the caller. The constructor creates all the widgets and sets the stored choices to
 * match what the boxes first show; after that the Changed slots copy each user choice into its
 * member. ShowRanges keeps the ranges row in step with the type and the offered data sets, so it
 * runs after either of them changes. Done reads the bounds and the ranges choice only when OK is
 * pressed, then accepts; Cancel rejects without reading them.
 */
#include "gui/GuiNormDialog.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <iostream>
#include <utility>

namespace
{
// Fills the box with 0 to compnum - 1, so the index of an entry is also its column number and the
// slots can store the index directly. With compnum 0 the box stays empty.
QComboBox* ColumnCombo(int compnum, QWidget* parent, const char* name)
{
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(false);
  for (int i = 0; i < compnum; ++i)
    box->addItem(QString::number(i));
  return box;
}

QLabel* Label(const char* text, QWidget* parent, const char* name)
{
  auto* l = new QLabel(QString::fromLatin1(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// The validator is a child of the line edit and is deleted with it; the caller gets the pointer
// through check only to reach it later.
QLineEdit* BoundLine(const char* text, QWidget* parent, const char* name, QDoubleValidator** check,
  const char* checkName)
{
  auto* line = new QLineEdit(QString::fromLatin1(text), parent);
  line->setObjectName(QString::fromLatin1(name));
  *check = new QDoubleValidator(line);
  (*check)->setObjectName(QString::fromLatin1(checkName));
  // the same number syntax that the conversion in Done() reads
  (*check)->setLocale(QLocale::c());
  line->setValidator(*check);
  return line;
}
}

GuiNormDialog::GuiNormDialog(int compnum, QWidget* parent, const char* name, bool modal)
  : QDialog(parent)
{
  if (name)
    setObjectName(QString::fromLatin1(name));
  setModal(modal);

  label = Label("Choose normalization type and data columns to normalize", this, "label");
  // The order of the entries is the type number that GetNormalizationType returns, so a new type
  // belongs at the end and needs a case in ChangedType.
  choose = new QComboBox(this);
  choose->setObjectName(QStringLiteral("chose"));
  choose->addItems({QStringLiteral("Normalize each tuple"), QStringLiteral("Normalize one column"),
    QStringLiteral("Normalize each column"), QStringLiteral("Normalize all"),
    QStringLiteral("Standardize each column (mean 0, standard deviation 1)")});
  // Standardize serves as the row number here, which holds only while it is the fifth entry (index
  // 4).
  choose->setItemData(Standardize,
    QStringLiteral("Each column of the range minus its mean, divided by its standard deviation\n"
                   "(n - 1, as R's scale()): the set remembers the means and deviations, and a\n"
                   "map trained on it brings raw data into the same units."),
    Qt::ToolTipRole);
  choose->setToolTip(QStringLiteral(
    "How the new data set is made: min-max normalisation into the bounds, or standardisation.\n"
    "The new set remembers the method and its parameters; a map trained on it does too."));
  start = Label("first idx", this, "startlabel");
  startcombo = ColumnCombo(compnum, this, "startcombo");
  end = Label("last idx", this, "endlabel");
  endcombo = ColumnCombo(compnum, this, "endcombo");
  // Starts with the whole range selected: with 5 components the boxes show 0 and 4, the same
  // values startint and endint get below.
  if (compnum > 0)
    endcombo->setCurrentIndex(compnum - 1);
  component = Label("component", this, "complabel");
  compcombo = ColumnCombo(compnum, this, "compcombo");
  minlab = Label("lower bound", this, "minlabel");
  minline = BoundLine("0", this, "minline", &mincheck, "mincheck");
  maxlab = Label("upper bound", this, "maxlabel");
  maxline = BoundLine("1", this, "maxline", &maxcheck, "maxcheck");
  rangeslab = Label("Use the ranges of", this, "rangeslabel");
  rangescombo = new QComboBox(this);
  rangescombo->setObjectName(QStringLiteral("rangescombo"));
  rangescombo->addItems({QStringLiteral("this data set"), QStringLiteral("another data set"),
    QStringLiteral("all data sets of the same dimension")});
  rangesdslab = Label("data set", this, "rangesdslabel");
  rangesdscombo = new QComboBox(this);
  rangesdscombo->setObjectName(QStringLiteral("rangesdscombo"));
  ok = new QPushButton(QStringLiteral("OK"), this);
  cancel = new QPushButton(QStringLiteral("Cancel"), this);

  // Type 0 is selected at the start and works on a column range, so the row for a single column is
  // hidden until ChangedType asks for it.
  component->hide();
  compcombo->hide();

  // These must agree with what the boxes show now: the slots below run only when the user picks an
  // entry, so an untouched box is reported through these values.
  startint = 0;
  endint = compnum - 1;
  type = 0;
  comp = 0;

  main = new QHBoxLayout(this);
  main->setObjectName(QStringLiteral("main layout of norm dialog"));
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(3);
  left = new QVBoxLayout();
  left->setObjectName(QStringLiteral("left layout of norm dialog"));
  left->setSpacing(1);
  right = new QVBoxLayout();
  right->setObjectName(QStringLiteral("right layout of norm dialog"));
  right->setSpacing(1);
  main->addLayout(left);
  main->addLayout(right);
  // The labels go in the same order as their boxes in the second loop; a row added to one column
  // only would shift everything below it.
  for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(start), static_cast<QWidget*>(end),
         static_cast<QWidget*>(component), static_cast<QWidget*>(minlab), static_cast<QWidget*>(maxlab),
         static_cast<QWidget*>(rangeslab), static_cast<QWidget*>(rangesdslab)})
    left->addWidget(w);
  left->addSpacing(10);
  left->addWidget(ok);
  for (QWidget* w : {static_cast<QWidget*>(choose), static_cast<QWidget*>(startcombo),
         static_cast<QWidget*>(endcombo), static_cast<QWidget*>(compcombo), static_cast<QWidget*>(minline),
         static_cast<QWidget*>(maxline), static_cast<QWidget*>(rangescombo),
         static_cast<QWidget*>(rangesdscombo)})
    right->addWidget(w);
  right->addSpacing(10);
  right->addWidget(cancel);

  // Each label as tall as its box: the two columns stay in line whichever rows are shown.
  const std::pair<QLabel*, QWidget*> rows[] = {{label, choose},       {start, startcombo},
                                                {end, endcombo},       {component, compcombo},
                                                {minlab, minline},     {maxlab, maxline},
                                                {rangeslab, rangescombo}, {rangesdslab, rangesdscombo}};
  // The height comes from the box and is given to both widgets. When ChangedType hides a label and
  // its box together, both columns shrink by the same amount.
  for (const auto& row : rows) {
    row.first->setFixedHeight(row.second->sizeHint().height());
    row.second->setFixedHeight(row.second->sizeHint().height());
  }

  // activated is sent for user choices only, not for setCurrentIndex, so code can set these boxes
  // without running the slots.
  connect(choose, QOverload<int>::of(&QComboBox::activated), this, &GuiNormDialog::ChangedType);
  connect(startcombo, QOverload<int>::of(&QComboBox::activated), this, &GuiNormDialog::ChangedStart);
  connect(endcombo, QOverload<int>::of(&QComboBox::activated), this, &GuiNormDialog::ChangedEnd);
  connect(compcombo, QOverload<int>::of(&QComboBox::activated), this, &GuiNormDialog::ChangedComp);
  connect(ok, &QPushButton::clicked, this, &GuiNormDialog::Done);
  connect(cancel, &QPushButton::clicked, this, &GuiNormDialog::reject);
  // currentIndexChanged is used here because ShowRanges must also follow when the index is changed
  // by code, not just by the user.
  connect(rangescombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
    [this](int) { ShowRanges(); });
  ShowRanges();
}

// Replaces the list offered before. The order of others matters to the caller, as GetRangesDataSet
// returns a position in it. An empty list leaves only the data set's own ranges.
void GuiNormDialog::OfferRangesOf(const QStringList& others)
{
  rangesdscombo->clear();
  rangesdscombo->addItems(others);
  ShowRanges();
}

void GuiNormDialog::ShowRanges()
{
  const bool others = rangesdscombo->count() > 0;
  // A tuple's own values are its range.
  const bool byTuple = type == 0;
  // The default model of a QComboBox is a QStandardItemModel, which lets single entries be greyed
  // out. The first entry, this data set, stays enabled.
  if (auto* model = qobject_cast<QStandardItemModel*>(rangescombo->model()))
    for (int i = AnotherDataSet; i <= AllOfTheDimension; ++i)
      if (QStandardItem* item = model->item(i))
        item->setEnabled(others && !byTuple);
  // A choice that is no longer allowed falls back to this data set. The index change calls
  // ShowRanges again through the signal; that inner call finds the index already reset, so it goes
  // no deeper.
  if ((!others || byTuple) && rangescombo->currentIndex() != ThisDataSet)
    rangescombo->setCurrentIndex(ThisDataSet);
  rangescombo->setEnabled(others && !byTuple);
  const bool statistics = type == Standardize;
  rangeslab->setText(statistics ? QStringLiteral("Use the statistics of") : QStringLiteral("Use the ranges of"));
  rangescombo->setToolTip(
    byTuple ? QStringLiteral("Each tuple is normalised by its own minimum and maximum.")
    : !others
    ? QStringLiteral("No other data set has this number of components.")
    : statistics
    ? QStringLiteral("Whose values give the means and standard deviations: new data standardised\n"
                     "with the statistics of the training data meet its map in the same units.\n"
                     "With all data sets of the same dimension, each of them is standardised.")
    : QStringLiteral("Whose values give the minimum and maximum: a map and its data normalised\n"
                     "by the same ranges take one transform. With all data sets of the same\n"
                     "dimension, each of them is normalised."));
  // Read after the possible reset above, so the data set chooser is not left visible for a choice
  // that was just withdrawn.
  const bool another = rangescombo->currentIndex() == AnotherDataSet;
  rangesdslab->setVisible(another);
  rangesdscombo->setVisible(another);
}

GuiNormDialog::~GuiNormDialog() = default;

// Hides both the range rows and the single-column row first, then shows the one the type needs:
// type 1 takes one component, the others take first and last index.
void GuiNormDialog::ChangedType(int idx)
{
  // Must be set before ShowRanges below, which reads type for its entries and texts.
  type = idx;
  for (QWidget* w : {static_cast<QWidget*>(start), static_cast<QWidget*>(startcombo), static_cast<QWidget*>(end),
         static_cast<QWidget*>(endcombo), static_cast<QWidget*>(component), static_cast<QWidget*>(compcombo)})
    w->hide();
  switch (idx) {
  case 1:
    component->show();
    compcombo->show();
    break;
  case 0:
  case 2:
  case 3:
  case Standardize:
    start->show();
    startcombo->show();
    end->show();
    endcombo->show();
    break;
  default:
    std::cerr << "idx of normalization type not as expected..." << std::endl;
  }
  // A standardised column has no bounds: mean 0, deviation 1.
  for (QWidget* w : {static_cast<QWidget*>(minlab), static_cast<QWidget*>(minline),
         static_cast<QWidget*>(maxlab), static_cast<QWidget*>(maxline)})
    w->setVisible(idx != Standardize);
  ShowRanges();
  // Fewer rows shown: the labels stay beside their boxes.
  adjustSize();
}

void GuiNormDialog::ChangedStart(int idx)
{
  startint = idx;
}

void GuiNormDialog::ChangedEnd(int idx)
{
  endint = idx;
}

void GuiNormDialog::ChangedComp(int idx)
{
  comp = idx;
}

void GuiNormDialog::Done()
{
  // a text that does not convert (empty, a lone sign) gives 0
  min = minline->text().toFloat();
  max = maxline->text().toFloat();
  rangesOf = type == 0 ? ThisDataSet : rangescombo->currentIndex();
  // Picking another data set and the second offered name gives rangesOf 1 and rangesDataSet 1; for
  // the other two choices the index is -1.
  rangesDataSet = rangesOf == AnotherDataSet ? rangesdscombo->currentIndex() : -1;
  accept();
}
