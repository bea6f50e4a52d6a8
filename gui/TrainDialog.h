#ifndef SHOALMARK_GUI_TRAINDIALOG_H
#define SHOALMARK_GUI_TRAINDIALOG_H

#include <QDialog>

#include "data/SomTrainer.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

// "Train SOM...": the map's size and topology, the number of epochs, the
// neighbourhood radius at the start and the end, how the map starts, and
// whether the data are standardised first.
class TrainDialog : public QDialog
{
  Q_OBJECT
public:
  // `tuples` sizes the suggested map (about 5 sqrt(tuples) nodes, 4:3).
  TrainDialog(QWidget* parent, int tuples);

  SomTrainer::Options GetOptions() const;
  // Train on a standardised copy of the data (each column to mean 0 and
  // standard deviation 1), stored beside the map.
  bool StandardizeFirst() const;

private slots:
  void UpdateDefaultRadius();
  void InitialisationChanged(int index);

private:
  QSpinBox* width = nullptr;
  QSpinBox* height = nullptr;
  QComboBox* topology = nullptr;
  QSpinBox* epochs = nullptr;
  QCheckBox* automaticRadius = nullptr;
  QDoubleSpinBox* startRadius = nullptr;
  QDoubleSpinBox* endRadius = nullptr;
  QComboBox* initialisation = nullptr;
  QSpinBox* seed = nullptr;
  QCheckBox* standardizeFirst = nullptr;
};

#endif
