#ifndef SHOALMARK_GUI_EXPORTWINNERSDIALOG_H
#define SHOALMARK_GUI_EXPORTWINNERSDIALOG_H

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;

// "Export winners...": which map, which data set, and whether to list the
// hits per node instead of the winner of every tuple.
class ExportWinnersDialog : public QDialog
{
  Q_OBJECT
public:
  // Offers the stored SOMs and the stored data sets; `preferred` (the
  // selected data set) is chosen where it fits.
  ExportWinnersDialog(QWidget* parent, const QString& preferred);

  QString GetSom() const;
  QString GetData() const;
  bool GetHits() const;
  // False when no SOM or no data set is stored.
  bool HasChoices() const;

private:
  QComboBox* som = nullptr;
  QComboBox* data = nullptr;
  QCheckBox* hits = nullptr;
};

#endif
