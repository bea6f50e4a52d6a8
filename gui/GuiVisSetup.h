#ifndef SHOALMARK_GUI_GUIVISSETUP_H
#define SHOALMARK_GUI_GUIVISSETUP_H

#include "state/SessionFile.h"

#include <QDialog>
#include <QWidget>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPixmap;
class QPushButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;
class Settings;
class GuiMapping;

// The "Mapping" page: choice of glyph type, visualisation type and data sets,
// the scene parameters, the mapping editor and the buttons that save, load,
// map automatically and render. Keeps one settings record per selection visited.
class GuiVisSetup : public QWidget
{
  Q_OBJECT
public:
  GuiVisSetup(QWidget* parent = nullptr, const char* name = nullptr);
  ~GuiVisSetup() override;

  // The records visited so far, in the order they were created.
  int GetNumberOfSettings() const { return static_cast<int>(set.size()); }
  Settings* GetSettings(int idx) const
  {
    return idx >= 0 && idx < GetNumberOfSettings() ? set[static_cast<size_t>(idx)] : nullptr;
  }
  // Index of the record of the current selection, or -1.
  int GetCurrentSettingsIndex() { return getSettingsIndex(); }
  GuiMapping* GetMappingWidget() const { return mappingwidget; }

  // Every record as a session keeps it, the editor's latest changes
  // included; `currentIndex` is the current record's index or -1.
  std::vector<SessionFile::Record> GetRecords(int& currentIndex);
  // Replaces every record by these and makes record `currentIndex` the
  // current one where its data sets are stored, showing it.
  void SetRecords(const std::vector<SessionFile::Record>& records, int currentIndex);
  // What "Render glyphs" does; false when nothing was rendered.
  bool RenderCurrent();

public slots:
  void UpdateWidgets();
  void UpdateMapping();
  void UpdateDataSets();
  void EnableRenderButton(bool enabled = true);
  void SetMapping(int val, int idx);

signals:
  void switchToViz();

private slots:
  void gtypeChanged(int);
  void SaveSettings();
  void LoadSettings();
  void Render();
  void MappingChanged(int);
  void AutoMapping();
  void distChanged(int);
  void heightChanged(int);
  void gridheightChanged(int);
  void detailChanged(int);
  void gridTypeChanged(int);
  void chooseComponent();
  void fishSizeChanged(int);
  void fishBudgetChanged(int);
  void colourMapChanged(int);
  void displayScalingChanged(bool on);
  void visTypeChanged(int);

private:
  // The value beside each slider, in the data's terms.
  void ShowSliderValues();
  // "Categorical (clusters)" is offered for the cluster plane only; a record
  // that leaves the cluster plane goes back to the hue ramp.
  void OfferTerrainColours();
  int getSettingsIndex();
  // The record of the current selection, or null.
  Settings* current();
  // The record of the current selection, made when there is none yet; null
  // while a data set the type needs is missing. dim: the components offered.
  Settings* currentOrNew(int& dim);
  // Refills the data set lists, keeping the choices, and shows the current
  // record; `carry` hands its still valid choices to it (another type).
  void refresh(Settings* carry);
  // Brings the editor, the height and distance sliders and the grid type
  // buttons into line with the current record.
  void showCurrent(Settings* carry);
  // Writes the editor's second column into the record it shows.
  void takeEditorColumn();

  std::vector<Settings*> set;
  // The record whose mapping the editor shows, or null.
  Settings* shown = nullptr;
  QButtonGroup* gridTypes = nullptr;

  QVBoxLayout* main = nullptr;
  QHBoxLayout* header = nullptr;
  QVBoxLayout* titles = nullptr;
  QVBoxLayout* combos = nullptr;
  QLabel* glyphlabel = nullptr;
  QLabel* vistypelabel = nullptr;
  QLabel* dslabel = nullptr;
  QLabel* somlabel = nullptr;
  QLabel* extraDataLabel = nullptr;
  QLabel* clusterLabel = nullptr;
  QComboBox* glyphtype = nullptr;
  QComboBox* vistype = nullptr;
  QComboBox* dscombo = nullptr;
  QComboBox* somcombo = nullptr;
  QComboBox* extraDscombo = nullptr;
  QComboBox* clusterCombo = nullptr;
  QGroupBox* infogroup = nullptr;
  QLabel* pixlabel = nullptr;
  QGroupBox* addgroup = nullptr;
  QFrame* addframe = nullptr;
  QGridLayout* addlay = nullptr;
  QLabel* heightlab = nullptr;
  QLabel* distlab = nullptr;
  QLabel* umatlab = nullptr;
  QSlider* heightline = nullptr;
  QSlider* distline = nullptr;
  QSlider* umatline = nullptr;
  QSlider* detail = nullptr;
  QHBoxLayout* buttons = nullptr;
  QPushButton* save = nullptr;
  QPushButton* load = nullptr;
  QPushButton* autoMapping = nullptr;
  QPushButton* render = nullptr;
  GuiMapping* mappingwidget = nullptr;
  QPixmap* infoimg = nullptr;

  QButtonGroup* gridTypeButtons = nullptr;
  QLabel* heightValue = nullptr;
  QLabel* distValue = nullptr;
  QLabel* umatValue = nullptr;
  QLabel* detailValue = nullptr;
  QSlider* fishSize = nullptr;
  QLabel* fishSizeValue = nullptr;
  QSpinBox* fishBudget = nullptr;
  QComboBox* terrainColours = nullptr;
  QCheckBox* displayScaling = nullptr;
};

// Chooses the SOM component that the component-plane terrain shows.
class ComponentDialog : public QDialog
{
  Q_OBJECT
public:
  ComponentDialog(QWidget* parent, Settings* set);

public slots:
  void acceptInput();

private:
  QListWidget* list = nullptr;
  Settings* set = nullptr;
};

#endif
