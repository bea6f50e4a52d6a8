#ifndef SHOALMARK_GUI_GUINORMDIALOG_H
#define SHOALMARK_GUI_GUINORMDIALOG_H

#include <QDialog>
#include <QStringList>

class QComboBox;
class QDoubleValidator;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// Collects how to normalise a data set of `compnum` components: the type,
// the column range (or the one column), the two bounds and whose values
// decide the minimum and maximum. Read the choice through the getters after
// the dialog was accepted.
class GuiNormDialog : public QDialog
{
  Q_OBJECT
public:
  GuiNormDialog(int compnum, QWidget* parent = nullptr, const char* name = nullptr, bool modal = true);
  ~GuiNormDialog() override;

  int GetStartIdx() const { return startint; }
  int GetEndIdx() const { return endint; }
  // 0 each tuple, 1 one column, 2 each column, 3 all, 4 (Standardize) each
  // column to mean 0 and standard deviation 1 (no bounds)
  enum { Standardize = 4 };
  int GetNormalizationType() const { return type; }
  int GetComponent() const { return comp; }
  float GetMinVal() const { return min; }
  float GetMaxVal() const { return max; }

  // The data sets (of the same dimension) whose ranges may be used instead,
  // as their names are shown; without any, only the data set's own.
  void OfferRangesOf(const QStringList& others);
  enum RangesOf
  {
    ThisDataSet = 0,
    AnotherDataSet = 1,
    AllOfTheDimension = 2
  };
  // Always ThisDataSet for "Normalize each tuple", whose ranges are the tuple's own.
  // For Standardize: whose means and standard deviations ("Use the statistics of").
  int GetRangesOf() const { return rangesOf; }
  // For AnotherDataSet: the index into the list given to OfferRangesOf.
  int GetRangesDataSet() const { return rangesDataSet; }

public slots:
  void ChangedType(int idx);
  void ChangedStart(int idx);
  void ChangedEnd(int idx);
  void ChangedComp(int idx);
  void Done();

private:
  QLabel* label = nullptr;
  QComboBox* choose = nullptr;
  QLabel* start = nullptr;
  QComboBox* startcombo = nullptr;
  QLabel* end = nullptr;
  QComboBox* endcombo = nullptr;
  QLabel* component = nullptr;
  QComboBox* compcombo = nullptr;
  QLabel* minlab = nullptr;
  QLineEdit* minline = nullptr;
  QDoubleValidator* mincheck = nullptr;
  QLabel* maxlab = nullptr;
  QLineEdit* maxline = nullptr;
  QDoubleValidator* maxcheck = nullptr;
  QHBoxLayout* main = nullptr;
  QVBoxLayout* left = nullptr;
  QVBoxLayout* right = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  QLabel* rangeslab = nullptr;
  QComboBox* rangescombo = nullptr;
  QLabel* rangesdslab = nullptr;
  QComboBox* rangesdscombo = nullptr;

  int startint = 0;
  int endint = 0;
  int type = 0;
  int comp = 0;
  float min = 0.0f;
  float max = 1.0f;
  int rangesOf = ThisDataSet;
  int rangesDataSet = -1;

  // Shows the data set chooser for "another data set" and offers only what
  // the type and the data sets allow.
  void ShowRanges();
};

#endif
