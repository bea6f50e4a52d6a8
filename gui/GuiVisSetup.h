#ifndef SHOALMARK_GUI_GUIVISSETUP_H
#define SHOALMARK_GUI_GUIVISSETUP_H

#include "gui/VisSetupWidgets.h"
#include "state/SessionFile.h"

#include <QWidget>
#include <vector>

class GuiMapping;
class RenderFlow;
class Settings;

// The "Mapping" page: choice of glyph type, visualisation type and data sets,
// the scene parameters, the mapping editor and the buttons that save, load,
// map automatically and render. Keeps one settings record per selection visited;
// its widgets are built by VisSetupWidgets, and a render runs through RenderFlow.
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
  GuiMapping* GetMappingWidget() const { return ui.mappingwidget; }

  // Every record as a session keeps it, the editor's latest changes
  // included; `currentIndex` is the current record's index or -1.
  std::vector<SessionFile::Record> GetRecords(int& currentIndex);
  // Replaces every record by these and makes record `currentIndex` the
  // current one where its data sets are stored, showing it.
  void SetRecords(const std::vector<SessionFile::Record>& records, int currentIndex);
  // What "Render glyphs" does: the current record, with the editor's
  // latest column, through the render flow; false when nothing was rendered.
  bool RenderCurrent();
  // "New placement": the record of the scene shown takes a new placement
  // seed and is rendered again; false when no scene was rendered from this
  // page's records or nothing was rendered.
  bool NewPlacement();
  // The record of the scene shown, while it is one of this page's; else null.
  Settings* GetRenderedSettings() const { return rendered; }
  // Shows the cluster set `set` of the SOM `som` as the cluster plane in
  // categorical colours (the record's other choices carried over), as the
  // groups of "Group map nodes..." are shown once made.
  void ShowClusterPlane(const std::string& som, const std::string& set);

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
  void hsiChanged(bool on);
  void visTypeChanged(int);
  // The cluster or the extra data set chosen: the new selection's record
  // keeps the choices that still fit it.
  void setsChanged();
  void fishColourChanged(int);
  void groupBoundariesChanged(bool on);

private:
  // "Categorical (clusters)" is offered for the cluster plane only; a record
  // that leaves the cluster plane goes back to the hue ramp.
  void OfferTerrainColours();
  // The cluster sets that fit the chosen SOM, and the labels sets of the
  // chosen data set, as the boxes offer them; the choices stay where they fit.
  void offerSets();
  // The record's terrain where its sets no longer make it (a cluster plane
  // without a cluster set, labels without labels, hits without data): the
  // U-matrix; its labels set where it no longer fits the data: none, or the
  // data's own labels.
  void keepFitting(Settings* rec);
  // Fish colour box, boundaries and the terrains the record can show.
  void showLabelChoices(Settings* rec);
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
  // buttons into line with the current record; `carry` hands its choices
  // to it where they still fit: all of them, or (`wholeRecord` false) those
  // of the picture only: the mapping, the terrain and the labels.
  void showCurrent(Settings* carry, bool wholeRecord = true);
  // Writes the editor's second column into the record it shows.
  void takeEditorColumn();
  // A SOM chosen anew (by the user or as the newest map) makes the data set
  // it was trained on the data set choice, when that is stored.
  void followMap();

  std::vector<Settings*> set;
  // The record whose mapping the editor shows, or null.
  Settings* shown = nullptr;
  // The record the scene shown was rendered from, or null.
  Settings* rendered = nullptr;
  VisSetupWidgets ui;
  RenderFlow* renderFlow = nullptr;
  // The SOM followMap last saw chosen.
  std::string followedSom;
};

#endif
