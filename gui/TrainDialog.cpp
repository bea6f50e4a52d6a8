/*
 * Collects the options for training a map. The constructor suggests a map size from the number of
 * tuples, builds the controls, and then connects those that influence others: size, topology and
 * the automatic box lead to the start radius, the initialisation leads to the seed. Nothing is
 * stored apart from the widgets, so GetOptions and StandardizeFirst read their present state and
 * can be called for as long as the dialog exists, usually after it was accepted.
 */
#include "gui/TrainDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TrainDialog::TrainDialog(QWidget* parent, int tuples) : QDialog(parent)
{
  setObjectName(QStringLiteral("train dialog"));
  setWindowTitle(QStringLiteral("Train SOM"));
  setModal(true);

  // A common rule of thumb: about 5 sqrt(n) nodes, the sides 4:3.
  const double nodes = std::max(4.0, 5.0 * std::sqrt(static_cast<double>(std::max(tuples, 1))));
  // For 150 tuples, nodes is about 61.2; the height is the root of 45.9, rounded to 7, and the
  // width 61.2 / 7, rounded to 9. With 0 tuples the count is taken as 1, which gives 5 nodes and a
  // map of 3 x 2.
  const int suggestedHeight =
      std::max(2, static_cast<int>(std::lround(std::sqrt(nodes * 3.0 / 4.0))));
  const int suggestedWidth = std::max(2, static_cast<int>(std::lround(nodes / suggestedHeight)));

  width = new QSpinBox(this);
  width->setObjectName(QStringLiteral("som width spin box"));
  width->setRange(1, 1000);
  width->setValue(std::min(suggestedWidth, 1000));
  height = new QSpinBox(this);
  height->setObjectName(QStringLiteral("som height spin box"));
  height->setRange(1, 1000);
  height->setValue(std::min(suggestedHeight, 1000));
  topology = new QComboBox(this);
  topology->setObjectName(QStringLiteral("topology combo box"));
  topology->addItems({QStringLiteral("Rectangular"), QStringLiteral("Hexagonal")});
  epochs = new QSpinBox(this);
  epochs->setObjectName(QStringLiteral("epochs spin box"));
  // The range has to come before the value: a spin box starts with a maximum of 99 and would cut
  // 100 down to it.
  epochs->setRange(1, 100000);
  epochs->setValue(100);
  automaticRadius = new QCheckBox(QStringLiteral("from the distances between nodes"), this);
  automaticRadius->setObjectName(QStringLiteral("automatic radius check box"));
  automaticRadius->setChecked(true);
  startRadius = new QDoubleSpinBox(this);
  startRadius->setObjectName(QStringLiteral("start radius spin box"));
  startRadius->setRange(0.0, 10000.0);
  startRadius->setDecimals(2);
  startRadius->setSuffix(QStringLiteral(" nodes"));
  endRadius = new QDoubleSpinBox(this);
  endRadius->setObjectName(QStringLiteral("end radius spin box"));
  // The lowest value stands for the default end, start / epochs.
  endRadius->setRange(-1.0, 10000.0);
  // Two decimals limit what can be typed as well as what is shown.
  endRadius->setDecimals(2);
  endRadius->setSpecialValueText(QStringLiteral("start / epochs"));
  // Being the minimum, -1 is displayed as the special text instead of a number.
  endRadius->setValue(-1.0);
  endRadius->setSuffix(QStringLiteral(" nodes"));
  endRadius->setToolTip(
      QStringLiteral("By default start / epochs; at radius 0 only the winning node moves"));
  initialisation = new QComboBox(this);
  initialisation->setObjectName(QStringLiteral("initialisation combo box"));
  // The order of the entries matters: GetOptions and InitialisationChanged both take index 1 as
  // the random start. The topology box works likewise, with index 1 as hexagonal.
  initialisation->addItems({QStringLiteral("Along the first two principal components"),
                            QStringLiteral("Random tuples")});
  seed = new QSpinBox(this);
  seed->setObjectName(QStringLiteral("seed spin box"));
  // The upper end is the largest int, the type a spin box holds its value in.
  seed->setRange(0, 2147483647);
  seed->setValue(1);
  // Disabled to match the first entry of the initialisation box, which is current from the start
  // without InitialisationChanged having run.
  seed->setEnabled(false);

  standardizeFirst = new QCheckBox(
      QStringLiteral("Standardize each column first (mean 0, standard deviation 1)"), this);
  standardizeFirst->setObjectName(QStringLiteral("standardize first check box"));
  standardizeFirst->setToolTip(QStringLiteral(
      "Trains on a standardised copy, stored as \"<data> standardized\": columns of large\n"
      "values no longer outweigh the others. The map remembers the means and deviations\n"
      "and brings raw data into its units when it draws them."));

  auto* form = new QFormLayout();
  form->addRow(QStringLiteral("Width (nodes):"), width);
  form->addRow(QStringLiteral("Height (nodes):"), height);
  form->addRow(QStringLiteral("Topology:"), topology);
  form->addRow(QStringLiteral("Epochs:"), epochs);
  form->addRow(QStringLiteral("Start radius:"), automaticRadius);
  form->addRow(QString(), startRadius);
  form->addRow(QStringLiteral("End radius:"), endRadius);
  form->addRow(QStringLiteral("Start:"), initialisation);
  form->addRow(QStringLiteral("Seed:"), seed);
  form->addRow(QStringLiteral("Data:"), standardizeFirst);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Train"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // Connected only after all starting values are set, so that the slots do not run while the
  // controls are still being made.
  connect(width, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &TrainDialog::UpdateDefaultRadius);
  connect(height, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &TrainDialog::UpdateDefaultRadius);
  connect(topology, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &TrainDialog::UpdateDefaultRadius);
  connect(automaticRadius, &QCheckBox::toggled, this, &TrainDialog::UpdateDefaultRadius);
  connect(initialisation, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &TrainDialog::InitialisationChanged);
  // No signal has reached the slot so far, so this call fills in the first radius and disables its
  // box.
  UpdateDefaultRadius();
}

// While the automatic box is checked, the start radius is computed again from size and topology at
// each change and cannot be edited. Unchecking it leaves the last computed number as the point to
// edit from; checking it again overwrites what was typed.
void TrainDialog::UpdateDefaultRadius()
{
  const bool automatic = automaticRadius->isChecked();
  startRadius->setEnabled(!automatic);
  if (automatic)
    startRadius->setValue(SomTrainer::DefaultStartRadius(width->value(), height->value(),
                                                         topology->currentIndex() == 1));
}

void TrainDialog::InitialisationChanged(int index)
{
  // The seed keeps its value while disabled, and GetOptions passes it on in either case.
  seed->setEnabled(index == 1);
}

SomTrainer::Options TrainDialog::GetOptions() const
{
  SomTrainer::Options options;
  options.width = width->value();
  options.height = height->value();
  options.hexagonal = topology->currentIndex() == 1;
  options.epochs = epochs->value();
  // In automatic mode -1 is passed instead of the number on display, which the spin box has
  // rounded to two decimals.
  options.startRadius = automaticRadius->isChecked() ? -1.0 : startRadius->value();
  // This is -1 as long as the box shows "start / epochs".
  options.endRadius = endRadius->value();
  options.initialisation = initialisation->currentIndex() == 1 ? SomTrainer::RandomTuples
                                                               : SomTrainer::PrincipalComponents;
  // The cast loses nothing, as the box admits no negative seed.
  options.seed = static_cast<unsigned>(seed->value());
  return options;
}

bool TrainDialog::StandardizeFirst() const
{
  return standardizeFirst->isChecked();
}
