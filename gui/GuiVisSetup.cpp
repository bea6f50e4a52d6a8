/*
 * Runs the panel on which a user picks a map, its data sets and the way they are drawn. For each
 * combination of visualisation type and chosen sets there is one Settings record in set, found by
 * getSettingsIndex and created by currentOrNew when the combination is new. showCurrent brings the
 * widgets in line with that record, and the slots write user changes back into it. The mapping
 * editor may hold choices the record lacks, so takeEditorColumn has to run before shown is
 * replaced, saved or rendered. Rendering, settings files and sessions all work on these records.
 */
#include "gui/GuiVisSetup.h"

#include "data/ClusterSetFit.h"
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "gui/AutoMapping.h"
#include "gui/ComponentDialog.h"
#include "gui/GuiMapping.h"
#include "gui/NameText.h"
#include "gui/RecentFolders.h"
#include "gui/RenderFlow.h"
#include "gui/SceneSetChoices.h"
#include "gui/SettingsFileDialog.h"
#include "state/Settings.h"
#include "state/SettingsRecord.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>

#include <vtkFloatArray.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iostream>

namespace {
// Stands in a record for a set that is not chosen. It is compared as text with the names in
// records and settings files, so the spelling must stay the same.
const char* const kNoDataset = "no dataset";

std::string text(const QComboBox* combo)
{
  return NameText::Chosen(combo);
}

bool choose(QComboBox* combo, const std::string& name)
{
  return NameText::Choose(combo, name);
}

bool hasText(const QComboBox* combo)
{
  return !combo->currentText().isEmpty();
}

// Gives 0 for a name the container does not know, so callers can treat an absent set as one
// without components.
int components(const std::string& name)
{
  vtkFloatArray* a = DSContainer::GetMe()->GetDS(name);
  return a ? a->GetNumberOfComponents() : 0;
}

// A record's value as a slider position: truncated toward zero and clamped to
// the slider's range. Clamping first keeps huge values or NaN from a settings
// file out of the integer conversion.
int sliderValue(float v, const QSlider* s)
{
  // NaN needs its own test: comparisons with it are false, so it would pass through the max and
  // min below and reach the integer conversion, which is undefined for it.
  if (std::isnan(v))
    return s->minimum();
  // On a slider from 0 to 100, 250 becomes 100, -3 becomes 0 and 12.9 becomes 12.
  const float clamped =
      std::min(std::max(v, static_cast<float>(s->minimum())), static_cast<float>(s->maximum()));
  return static_cast<int>(clamped);
}
} // namespace

GuiVisSetup::GuiVisSetup(QWidget* parent, const char* name) : QWidget(parent)
{
  if (name)
    setObjectName(QString::fromUtf8(name));

  ui.Build(this);
  renderFlow = new RenderFlow(this);
  connect(renderFlow, &RenderFlow::Rendered, this, &GuiVisSetup::switchToViz);

  // activated is sent for user choices only. refresh and SetRecords clear and refill these boxes
  // without starting the slots connected here.
  const auto activated = QOverload<int>::of(&QComboBox::activated);
  connect(ui.glyphtype, activated, this, &GuiVisSetup::gtypeChanged);
  connect(ui.vistype, activated, this, &GuiVisSetup::visTypeChanged);
  // Before the record is looked up: a map chosen anew brings the data set it was trained on.
  connect(ui.somcombo, activated, this, [this](int) { followMap(); });
  for (QComboBox* c : {ui.somcombo, ui.dscombo})
    connect(c, activated, this, &GuiVisSetup::UpdateMapping);
  for (QComboBox* c : {ui.extraDscombo, ui.clusterCombo})
    connect(c, activated, this, &GuiVisSetup::setsChanged);
  connect(ui.fishColour, activated, this, &GuiVisSetup::fishColourChanged);
  connect(ui.groupBoundaries, &QCheckBox::clicked, this, &GuiVisSetup::groupBoundariesChanged);
  connect(ui.mappingwidget, &GuiMapping::MappingChangedSig, this, &GuiVisSetup::MappingChanged);
  connect(ui.gridTypes, &QButtonGroup::idClicked, this, &GuiVisSetup::gridTypeChanged);
  connect(ui.componentPlane, &QRadioButton::clicked, this, &GuiVisSetup::chooseComponent);
  // valueChanged is also sent when code moves a slider, so showCurrent reaches these slots too and
  // they write the whole number into the current record.
  connect(ui.distline, &QSlider::valueChanged, this, &GuiVisSetup::distChanged);
  connect(ui.heightline, &QSlider::valueChanged, this, &GuiVisSetup::heightChanged);
  connect(ui.umatline, &QSlider::valueChanged, this, &GuiVisSetup::gridheightChanged);
  connect(ui.detail, &QSlider::valueChanged, this, &GuiVisSetup::detailChanged);
  connect(ui.fishSize, &QSlider::valueChanged, this, &GuiVisSetup::fishSizeChanged);
  connect(ui.fishBudget, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &GuiVisSetup::fishBudgetChanged);
  // Connected after the slots above, and Qt calls slots in the order of connection, so the record
  // has its new value before the shown numbers are updated.
  for (QSlider* s : {ui.heightline, ui.distline, ui.umatline, ui.detail, ui.fishSize})
    connect(s, &QSlider::valueChanged, this, [this]() { ui.ShowSliderValues(); });
  connect(ui.terrainColours, activated, this, &GuiVisSetup::colourMapChanged);
  connect(ui.displayScaling, &QCheckBox::clicked, this, &GuiVisSetup::displayScalingChanged);
  connect(ui.hsi, &QCheckBox::clicked, this, &GuiVisSetup::hsiChanged);
  // After gridTypeChanged, which stores the new mode in the record.
  connect(ui.gridTypes, &QButtonGroup::idClicked, this, &GuiVisSetup::OfferTerrainColours);
  connect(ui.save, &QPushButton::clicked, this, &GuiVisSetup::SaveSettings);
  connect(ui.load, &QPushButton::clicked, this, &GuiVisSetup::LoadSettings);
  connect(ui.render, &QPushButton::clicked, this, &GuiVisSetup::Render);
  connect(ui.autoMapping, &QPushButton::clicked, this, &GuiVisSetup::AutoMapping);

  UpdateWidgets();
}

// The panel owns the records; set holds plain pointers, and other members such as shown and
// rendered only point into it.
GuiVisSetup::~GuiVisSetup()
{
  for (Settings* s : set)
    delete s;
}

// Finds the record that belongs to the boxes as they stand, or -1 when a box the type needs is
// empty or no record fits. Type 0 compares the SOM, type 1 also the data set, type 2 also the
// extra data; the cluster set counts for each type. The first match wins.
int GuiVisSetup::getSettingsIndex()
{
  const int type = ui.vistype->currentIndex();
  if (type < 0 || type > 2)
    return -1;
  if (!hasText(ui.somcombo))
    return -1;
  if (type >= 1 && !hasText(ui.dscombo))
    return -1;
  if (type == 2 && !hasText(ui.extraDscombo))
    return -1;
  const std::string som = text(ui.somcombo);
  const std::string ds = text(ui.dscombo);
  const std::string extra = text(ui.extraDscombo);
  const std::string cluster = text(ui.clusterCombo);
  for (size_t i = 0; i < set.size(); ++i) {
    Settings* s = set[i];
    if (s->getVisType() != type || s->getSomDS() != som)
      continue;
    if (type >= 1 && s->getDataset() != ds)
      continue;
    if (type == 2 && s->getMappingDataset() != extra)
      continue;
    const std::string recordCluster = s->getClusterDS();
    // A record made without a cluster set holds kNoDataset, while the empty box gives no such
    // text, so that pair is accepted as a match of its own.
    if (recordCluster == cluster || (recordCluster == kNoDataset && !hasText(ui.clusterCombo)))
      return static_cast<int>(i);
  }
  return -1;
}

// Looks the record up again at each call instead of keeping it, so the result follows the boxes.
// It is null while no record fits the selection, which the slots have to check.
Settings* GuiVisSetup::current()
{
  const int idx = getSettingsIndex();
  return idx < 0 ? nullptr : set[static_cast<size_t>(idx)];
}

// Call this after the stored data sets change. The editor's column is saved first because refresh
// may put another record in the editor; nothing is carried over between records.
void GuiVisSetup::UpdateWidgets()
{
  takeEditorColumn();
  refresh(nullptr);
}

// shown is still the record of the previous type here, and it is passed on so that its choices
// continue under the new type.
void GuiVisSetup::visTypeChanged(int)
{
  takeEditorColumn();
  refresh(shown);
}

void GuiVisSetup::refresh(Settings* carry)
{
  // New data sets join the lists; what the user chose stays chosen while it
  // is stored. A box without a choice takes the newest set of its kind, except
  // the cluster box: no cluster is a choice of its own.
  struct Choice
  {
    QComboBox* box;
    bool had;
    std::string name;
  };
  // The choices are noted before the boxes are cleared, by name rather than index, since positions
  // can move when the list is built again.
  std::vector<Choice> choices;
  for (QComboBox* c : {ui.somcombo, ui.clusterCombo, ui.dscombo, ui.extraDscombo})
    choices.push_back({c, c->currentIndex() >= 0, text(c)});
  ui.somcombo->clear();
  ui.clusterCombo->clear();
  ui.dscombo->clear();
  ui.extraDscombo->clear();
  UpdateDataSets();
  // UpdateDataSets leaves the newest entry selected in each box. A box that had a choice gets it
  // back by name, one without keeps the newest, and the cluster box is emptied again.
  for (const Choice& c : choices)
    if (c.had)
      choose(c.box, c.name);
    else if (c.box == ui.clusterCombo)
      c.box->setCurrentIndex(-1);
  // Runs once the boxes are filled and the old choices are back; otherwise each refill would look
  // like a newly chosen map.
  followMap();
  // Everything is hidden first, and the switch below then adds rows by falling through: type 2
  // shows the extra data and all that type 1 shows, and type 1 shows all that type 0 shows.
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui.dslabel, ui.dscombo, ui.somlabel, ui.somcombo, ui.extraDataLabel, ui.extraDscombo,
           ui.clusterLabel, ui.clusterCombo, ui.addgroup, ui.fishColourLabel, ui.fishColour})
    w->hide();

  const bool som = ui.somcombo->count() > 0;
  ui.noSomHint->setVisible(!som);
  const bool ds = ui.dscombo->count() > 0;
  const bool extra = ui.extraDscombo->count() > 0;
  switch (ui.vistype->currentIndex()) {
  case 2:
    ui.extraDataLabel->show();
    ui.extraDscombo->show();
    // fall through
  case 1:
    ui.dslabel->show();
    ui.dscombo->show();
    ui.fishColourLabel->show();
    ui.fishColour->show();
    // fall through
  case 0:
    ui.somlabel->show();
    ui.somcombo->show();
    ui.clusterLabel->show();
    ui.clusterCombo->show();
    ui.addgroup->show();
    break;
  default:
    break;
  }
  // Rendering needs at least one entry in each box the type uses. The cluster set is optional and
  // does not count.
  switch (ui.vistype->currentIndex()) {
  case 0:
    EnableRenderButton(som);
    break;
  case 1:
    EnableRenderButton(ds && som);
    break;
  case 2:
    EnableRenderButton(ds && som && extra);
    break;
  default:
    std::cout << "this can't have happened!" << std::endl;
    break;
  }
  showCurrent(carry);
}

// Only appends, so callers clear the four boxes first. Each added entry becomes the current one,
// which leaves the last stored set of each kind selected. Sets of type DATA go into both the data
// box and the extra data box.
void GuiVisSetup::UpdateDataSets()
{
  DSContainer* store = DSContainer::GetMe();
  const int n = store->GetNumberOfArrays();
  for (int i = 0; i < n; ++i) {
    store->PrintDS(i);
    const std::string bytes = store->GetDSName(i);
    const QString name = NameText::ToText(bytes);
    // The name is also kept as item data beside the displayed text; LoadSettings searches by this
    // data and not by what the user sees.
    const QVariant data = NameText::ToData(bytes);
    const int type = store->GetDSType(i);
    switch (type) {
    case SOM:
      ui.somcombo->addItem(name, data);
      ui.somcombo->setCurrentIndex(ui.somcombo->count() - 1);
      break;
    case CLUSTER:
      ui.clusterCombo->addItem(name, data);
      ui.clusterCombo->setCurrentIndex(ui.clusterCombo->count() - 1);
      break;
    case DATA:
      ui.dscombo->addItem(name, data);
      ui.dscombo->setCurrentIndex(ui.dscombo->count() - 1);
      ui.extraDscombo->addItem(name, data);
      ui.extraDscombo->setCurrentIndex(ui.extraDscombo->count() - 1);
      break;
    case ERR:
      std::cout << "err!" << std::endl;
      break;
    case NONE:
      break;
    default:
      std::cout << "type: " << type << std::endl;
      break;
    }
  }
}

// Chooses the training data only when the SOM differs from the one followed last. A refresh with
// the same SOM therefore leaves a data set the user picked afterwards alone.
void GuiVisSetup::followMap()
{
  const std::string som = text(ui.somcombo);
  if (som == followedSom)
    return;
  followedSom = som;
  SceneSetChoices::ChooseTrainedOn(ui);
}

// Another map or data set starts from its own record, so nothing is carried over from the one
// shown before.
void GuiVisSetup::UpdateMapping()
{
  takeEditorColumn();
  showCurrent(nullptr);
}

// Only the extra or cluster set changed. Mapping, grid type, component, colours and labels move on
// to the record, while false leaves its sizes, distances and scaling as they are.
void GuiVisSetup::setsChanged()
{
  takeEditorColumn();
  showCurrent(shown, false);
}

void GuiVisSetup::offerSets()
{
  SceneSetChoices::OfferClusterSets(ui);
}

void GuiVisSetup::keepFitting(Settings* rec)
{
  SceneSetChoices::KeepFitting(rec);
}

void GuiVisSetup::showLabelChoices(Settings* rec)
{
  SceneSetChoices::ShowLabelChoices(ui, rec);
}

// Entry 0, or one without a label set behind it, colours the fish from the mapping. For any other
// entry the record needs both the name of the label set and the switch to use it.
void GuiVisSetup::fishColourChanged(int index)
{
  Settings* rec = current();
  if (!rec)
    return;
  const std::string labels = NameText::FromData(ui.fishColour->itemData(index));
  if (index <= 0 || labels.empty()) {
    rec->setFishColour(Settings::ColourFromMapping);
  } else {
    rec->setLabelsDS(labels);
    rec->setFishColour(Settings::ColourByLabels);
  }
  std::cout << "fish colour: " << ui.fishColour->itemText(index).toStdString() << std::endl;
  showLabelChoices(rec);
}

void GuiVisSetup::groupBoundariesChanged(bool on)
{
  if (Settings* rec = current())
    rec->setGroupBoundaries(on);
  std::cout << "group boundaries: " << (on ? "on" : "off") << std::endl;
}

// Switches the panel to the cluster plane of the given SOM and cluster set while keeping the
// visualisation type. The cluster sets are offered between the two choices because they depend on
// the SOM.
void GuiVisSetup::ShowClusterPlane(const std::string& som, const std::string& clusterSet)
{
  takeEditorColumn();
  // Kept because showCurrent replaces shown; this is the record whose choices are carried into the
  // new selection.
  Settings* before = shown;
  choose(ui.somcombo, som);
  offerSets();
  choose(ui.clusterCombo, clusterSet);
  showCurrent(before);
  if (Settings* rec = current()) {
    // Grid type and colours are both set before the second showCurrent: its OfferTerrainColours
    // puts colour map 2 back to 0 for a record whose grid type is not 2.
    rec->setGridType(Settings::ClusterPlane);
    rec->setColourMap(2); // categorical: a colour per group
    showCurrent(nullptr);
  }
}

// Returns the record of the present selection and creates it if there is none; null with dim 0
// when a box the type needs is empty. dim becomes the component count of the set that is mapped:
// the SOM for type 0, the data set for type 1, the extra data for type 2.
Settings* GuiVisSetup::currentOrNew(int& dim)
{
  dim = 0;
  const int type = ui.vistype->currentIndex();
  const bool ready = hasText(ui.somcombo) && (type < 1 || hasText(ui.dscombo)) &&
                     (type < 2 || hasText(ui.extraDscombo));
  if (!ready || type < 0 || type > 2)
    return nullptr;
  Settings* rec = current();
  if (!rec) {
    rec = new Settings();
    // From here set owns the record. The names and type set next are the key getSettingsIndex
    // compares, so without them the next lookup would miss it and add another.
    set.push_back(rec);
    rec->setSomDS(text(ui.somcombo));
    if (type >= 1)
      rec->setDataset(text(ui.dscombo));
    if (hasText(ui.clusterCombo))
      rec->setClusterDS(text(ui.clusterCombo));
    if (type == 2)
      rec->setMappingDataset(text(ui.extraDscombo));
    rec->setVisType(type);
    rec->setDisplayScaling(VisSetupWidgets::LastDisplayScaling());
    // The data's own labels, for the pick panel and the Labels terrain.
    keepFitting(rec);
  }
  rec->PrintSelf();
  if (type == 0)
    dim = components(text(ui.somcombo));
  else if (type == 1)
    dim = components(text(ui.dscombo));
  else {
    std::cout << text(ui.extraDscombo) << std::endl;
    dim = components(text(ui.extraDscombo));
  }
  return rec;
}

// Makes the record of the present selection the one on display, creating it if needed, and fills
// the widgets from it. With carry, choices of an earlier record are copied in first; wholeRecord
// decides whether sizes, distances and scaling go along. Callers run takeEditorColumn before,
// since the editor is loaded anew here.
void GuiVisSetup::showCurrent(Settings* carry, bool wholeRecord)
{
  std::cout << "--------UpdateMapping-------" << std::endl;
  offerSets();
  int dim = 0;
  vtkFloatArray* features = nullptr;
  Settings* rec = currentOrNew(dim);
  if (rec) {
    const int type = ui.vistype->currentIndex();
    // Another visualisation type: the choices made so far go on where they still fit.
    if (carry && carry != rec) {
      // A component the new data lacks becomes -1, not assigned. With dim 3, a carried 2 stays, 4
      // turns into -1, and -1 stays -1.
      for (int i = 0; i < rec->getMapDim(); ++i) {
        const int c = carry->getMapping(i);
        rec->setMapping(c >= -1 && c < dim ? c : -1, i);
      }
      rec->setGridType(carry->getGridType());
      rec->setComponent(carry->getComponent());
      rec->setColourMap(carry->getColourMap());
      if (wholeRecord) {
        rec->setHeightOverSOM(carry->getHeightOverSOM());
        rec->setNodeDistance(carry->getNodeDistance());
        rec->setFishSize(carry->getFishSize());
        rec->setFishBudget(carry->getFishBudget());
        rec->setGridLeveling(carry->getGridLeveling());
        rec->setDisplayScaling(carry->getDisplayScaling());
        rec->setHSI(carry->getHSI());
      }
      rec->setLabelsDS(carry->getLabelsDS());
      rec->setFishColour(carry->getFishColour());
      rec->setGroupBoundaries(carry->getGroupBoundaries());
      // Only what the new selection's sets still make.
      keepFitting(rec);
    }
    // The editor offers these components by name.
    features = DSContainer::GetMe()->GetDS(text(type == 0   ? ui.somcombo
                                                : type == 1 ? ui.dscombo
                                                            : ui.extraDscombo));
    ui.mappingwidget->SetMapping(rec->getMapping());
    // A slider that moves writes its own integer value back into the record.
    ui.distline->setValue(sliderValue(rec->getNodeDistance(), ui.distline));
    ui.heightline->setValue(sliderValue(rec->getHeightOverSOM(), ui.heightline));
    // The relief the record renders with, from the start (a fresh record's 15).
    ui.umatline->setValue(sliderValue(rec->getGridLeveling(), ui.umatline));
    // button gives null for a grid type without a button. setChecked does not send idClicked, so
    // gridTypeChanged does not run.
    if (QAbstractButton* b = ui.gridTypes->button(rec->getGridType()))
      b->setChecked(true);
    // The record's own fish size and terrain colours.
    ui.fishSize->setValue(VisSetupWidgets::FishSizePosition(rec->getFishSize()));
    {
      // Shows the record's budget without writing the spin box's bounds into it.
      const QSignalBlocker quiet(ui.fishBudget);
      // The record's budget can exceed an int, so it is limited before the cast: 3000000000 is
      // passed on as 2147483647 while the record keeps its own number.
      ui.fishBudget->setValue(
          static_cast<int>(std::min<long long>(rec->getFishBudget(), 2147483647)));
    }
    const int map = rec->getColourMap();
    // A colour map number outside the list shows entry 0, and the next line stores what is shown
    // so that record and box agree.
    ui.terrainColours->setCurrentIndex(map >= 0 && map < ui.terrainColours->count() ? map : 0);
    rec->setColourMap(ui.terrainColours->currentIndex());
    // Needs the record's grid type and the box's index settled first, as it may take entry 2 away
    // and reset both box and record to 0.
    OfferTerrainColours();
    ui.displayScaling->setChecked(rec->getDisplayScaling());
    ui.hsi->setChecked(rec->getHSI());
  }
  showLabelChoices(rec);
  // Becomes null when the selection is incomplete, which makes takeEditorColumn do nothing until a
  // record is shown again.
  shown = rec;
  std::cout << "in the middle of update..." << std::endl;
  // The features go in before update, which builds on them with dim components; without a record
  // these are null and 0.
  ui.mappingwidget->SetFeatures(features);
  ui.mappingwidget->update(dim);
  std::cout << "UpdateMapping done (GuiVisSetup)" << std::endl;
}

void GuiVisSetup::takeEditorColumn()
{
  // The cell dialog changes the editor only; the record the editor shows
  // takes its column before anything reads or replaces that record.
  if (!shown)
    return;
  for (int i = 0; i < ui.mappingwidget->GetParamnum(); ++i)
    shown->setMapping(ui.mappingwidget->GetCompForFeature(i), i);
}

void GuiVisSetup::EnableRenderButton(bool enabled)
{
  ui.render->setEnabled(enabled);
}

// Sets one entry of the current record from outside the panel. If that record is in the editor,
// the editor's pending choices are saved first, because loading the mapping again would otherwise
// drop them.
void GuiVisSetup::SetMapping(int val, int idx)
{
  Settings* rec = current();
  if (!rec)
    return;
  // the editor shows the record's mapping: both keep telling the same
  const bool inEditor = rec == shown;
  if (inEditor)
    takeEditorColumn();
  rec->setMapping(val, idx);
  if (inEditor)
    ui.mappingwidget->SetMapping(rec->getMapping());
}

void GuiVisSetup::gtypeChanged(int) {}

// Writes the whole editor column rather than just the changed entry, so choices made in the cell
// dialog are stored along with it.
void GuiVisSetup::MappingChanged(int)
{
  std::cout << "MappingChanged!" << std::endl;
  if (Settings* rec = current())
    for (int i = 0; i < ui.mappingwidget->GetParamnum(); ++i)
      rec->setMapping(ui.mappingwidget->GetCompForFeature(i), i);
  std::cout << "MappingChanged!" << std::endl;
}

void GuiVisSetup::distChanged(int v)
{
  if (Settings* rec = current())
    rec->setNodeDistance(static_cast<float>(v));
  std::cout << "new dist: " << v << std::endl;
}

void GuiVisSetup::heightChanged(int v)
{
  if (Settings* rec = current())
    rec->setHeightOverSOM(static_cast<float>(v));
  std::cout << "new height: " << v << std::endl;
}

void GuiVisSetup::gridheightChanged(int v)
{
  if (Settings* rec = current())
    rec->setGridLeveling(static_cast<float>(v));
  std::cout << "new grid leveling: " << v << std::endl;
}

void GuiVisSetup::detailChanged(int v)
{
  if (Settings* rec = current())
    rec->setDetail(v);
  std::cout << "new detail level: " << v << std::endl;
}

// OfferTerrainColours is connected to the same signal after this slot and reads the grid type
// stored here.
void GuiVisSetup::gridTypeChanged(int id)
{
  if (Settings* rec = current())
    rec->setGridType(id);
  std::cout << "new gridType: " << id << std::endl;
}

void GuiVisSetup::fishSizeChanged(int v)
{
  const float factor = VisSetupWidgets::FishSizeFactor(v);
  if (Settings* rec = current())
    rec->setFishSize(factor);
  std::cout << "new fish size: " << factor << std::endl;
}

void GuiVisSetup::fishBudgetChanged(int budget)
{
  if (Settings* rec = current())
    rec->setFishBudget(budget);
  std::cout << "new fish budget: " << budget << std::endl;
}

void GuiVisSetup::colourMapChanged(int map)
{
  if (Settings* rec = current())
    rec->setColourMap(map);
  std::cout << "new terrain colours: " << ui.terrainColours->itemText(map).toStdString()
            << std::endl;
}

// The choice is also remembered beyond this record: currentOrNew gives it to the next new record
// as its starting value.
void GuiVisSetup::displayScalingChanged(bool on)
{
  if (Settings* rec = current())
    rec->setDisplayScaling(on);
  VisSetupWidgets::RememberDisplayScaling(on);
  std::cout << "scale mapped values: " << (on ? "on" : "off") << std::endl;
}

void GuiVisSetup::hsiChanged(bool on)
{
  if (Settings* rec = current())
    rec->setHSI(on);
  std::cout << "fish colours: " << (on ? "hue, saturation, intensity" : "red, green, blue")
            << std::endl;
}

// Offers colour map 2 only for grid type 2. The type comes from the record, or from the checked
// button while there is no record.
void GuiVisSetup::OfferTerrainColours()
{
  Settings* rec = current();
  const int mode = rec ? rec->getGridType() : ui.gridTypeButtons->checkedId();
  const bool clusters = mode == 2;
  if (auto* model = qobject_cast<QStandardItemModel*>(ui.terrainColours->model()))
    if (QStandardItem* item = model->item(2))
      item->setEnabled(clusters);
  // If the mode no longer allows the selected entry, the box goes back to 0. setCurrentIndex does
  // not send activated, so colourMapChanged does not run and the record is written here.
  if (!clusters && ui.terrainColours->currentIndex() == 2) {
    ui.terrainColours->setCurrentIndex(0);
    if (rec)
      rec->setColourMap(0);
  }
}

void GuiVisSetup::chooseComponent()
{
  Settings* rec = current();
  if (!rec)
    return;
  auto* dialog = new ComponentDialog(this, rec);
  // show() returns at once and the dialog stays open beside the panel, so it deletes itself when
  // it is closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void GuiVisSetup::Render()
{
  RenderCurrent();
}

// Returns false when no record fits the selection or the render flow does not finish. rendered
// changes only after a successful run, so NewPlacement keeps working with the last picture that
// was made.
bool GuiVisSetup::RenderCurrent()
{
  const int paramnum = ui.mappingwidget->GetParamnum();
  const int idx = getSettingsIndex();
  if (idx < 0)
    return false;
  Settings* rec = set[static_cast<size_t>(idx)];
  std::cout << "!!!!!!!!render!!!! " << idx << std::endl;
  // Also picks up the cell dialog's choices, which do not notify the panel.
  for (int i = 0; i < paramnum; ++i)
    rec->setMapping(ui.mappingwidget->GetCompForFeature(i), i);
  if (!renderFlow->Run(rec))
    return false;
  rendered = rec;
  return true;
}

// Renders the last rendered record again with another placement seed, even if the boxes now select
// a different record.
bool GuiVisSetup::NewPlacement()
{
  // Compares the pointer with the records still in set before it is used, so a record that has
  // been deleted is not touched.
  if (!rendered || std::find(set.begin(), set.end(), rendered) == set.end())
    return false;
  const unsigned old = rendered->getPlacementSeed();
  unsigned seed = old;
  // Draws until the number differs from the old one, since an equal seed would not give a new
  // placement.
  while (seed == old)
    seed = QRandomGenerator::global()->generate();
  rendered->setPlacementSeed(seed);
  std::cout << "new placement seed: " << seed << std::endl;
  return renderFlow->Run(rendered);
}

void GuiVisSetup::SaveSettings()
{
  Settings* rec = current();
  if (!rec) {
    QMessageBox::information(
        this, QStringLiteral("Could not save settings"),
        QStringLiteral(
            "There are no settings to save yet: choose the data sets of this visualization "
            "type first,\nplease.\nAdd a SOM on the Data sets page (File, Add data set...) and "
            "choose it above."),
        QMessageBox::Ok);
    return;
  }
  // The file is written from the record, so choices still only in the editor must be in it before
  // toFile.
  takeEditorColumn();
  const QString file = SettingsFileDialog::Ask(this, true);
  if (file.isEmpty())
    return;
  if (!rec->toFile(file.toStdString()))
    QMessageBox::information(this, QStringLiteral("Could not save"),
                             QStringLiteral("The settings could not be saved to this file.\n"
                                            "A file that was there is unchanged.\n"
                                            "Choose a folder you may write to."),
                             QMessageBox::Ok);
}

// Reads a settings file into the record of the data sets it names. All checks on the file, the
// names and the mapping come before the boxes and the record are touched, which is what the
// messages promise with "Nothing was changed". New checks belong before the first choose call.
void GuiVisSetup::LoadSettings()
{
  takeEditorColumn();
  const QString file = SettingsFileDialog::Ask(this, false);
  if (file.isEmpty()) {
    UpdateWidgets();
    return;
  }
  const QString title = QStringLiteral("Could not load settings");
  // The file is read into a local record, so one that is refused halfway leaves the panel's own
  // records as they were.
  Settings loaded;
  try {
    loaded.fromFile(file.toStdString());
  } catch (const Settings::FileRefusedException& e) {
    QMessageBox::information(
        this, title,
        QStringLiteral("The settings file \"%1\" was not loaded:\n%2.\nNothing was changed.\n"
                       "Help, File formats describes the 26 lines of a settings file.")
            .arg(QFileInfo(file).fileName(), NameText::ToText(e.reason())),
        QMessageBox::Ok);
    return;
  }

  // The file names the SOM and the data set above it; the visualisation
  // type, the extra data and the cluster data stay as chosen.
  const int type = ui.vistype->currentIndex();
  const std::string som = loaded.getSomDS();
  std::string ds = type >= 1 ? loaded.getDataset() : std::string();
  // A file that names no data set uses the one chosen in the box, so settings saved for a map
  // alone can be loaded under types 1 and 2.
  if (type >= 1 && ds == kNoDataset && hasText(ui.dscombo))
    ds = text(ui.dscombo);
  // All absent sets are collected first so that one message can name them together.
  QStringList missing;
  if (ui.somcombo->findData(NameText::ToData(som)) < 0)
    missing << QStringLiteral("SOM data set \"%1\"").arg(NameText::ToText(som));
  if (type >= 1 && ui.dscombo->findData(NameText::ToData(ds)) < 0)
    missing << QStringLiteral("data set \"%1\"").arg(NameText::ToText(ds));
  if (type == 2 && !hasText(ui.extraDscombo))
    missing << QStringLiteral("extra data for mapping");
  if (!missing.isEmpty()) {
    QMessageBox::information(
        this, title,
        QStringLiteral("The settings file names data sets that are not loaded:\n") +
            missing.join(QLatin1Char('\n')) +
            QStringLiteral("\nLoad them first, please. Nothing was changed.\nFile, Add data "
                           "set... loads them; then load the settings again."),
        QMessageBox::Ok);
    return;
  }
  const std::string mapped = type == 0 ? som : type == 1 ? ds : text(ui.extraDscombo);
  const int dim = components(mapped);
  for (int i = 0; i < Settings::fileMappingEntries; ++i) {
    const int c = loaded.getMapping(i);
    // Valid components run from 0 to dim - 1. With 4 components, an entry of 4 is refused and the
    // message asks for at least 5, while -1 for not assigned passes.
    if (c >= dim) {
      QMessageBox::information(this, title,
                               QStringLiteral("The settings file \"%1\" was not loaded:\nline %2: "
                                              "mapping entry %3 is %4, but \"%5\" has %6 "
                                              "components (0 to %7).\nNothing was changed.\n"
                                              "Choose the data set the settings were made "
                                              "for, with at least %8 components.")
                                   .arg(QFileInfo(file).fileName())
                                   .arg(i + 3)
                                   .arg(i)
                                   .arg(c)
                                   .arg(NameText::ToText(mapped))
                                   .arg(dim)
                                   .arg(dim - 1)
                                   .arg(c + 1),
                               QMessageBox::Ok);
      return;
    }
  }

  // The record of the file's data sets becomes the current one and takes the file.
  choose(ui.somcombo, som);
  if (type >= 1)
    choose(ui.dscombo, ds);
  int shownDim = 0;
  // The boxes now name the file's sets, so this finds their record or creates it. Only the values
  // copied below come from the file; colours, labels, fish size and the rest stay as the record
  // has them.
  Settings* rec = currentOrNew(shownDim);
  if (rec) {
    for (int i = 0; i < rec->getMapDim(); ++i)
      rec->setMapping(loaded.getMapping(i), i);
    rec->setGridType(loaded.getGridType());
    rec->setHeightOverSOM(loaded.getHeightOverSOM());
    rec->setNodeDistance(loaded.getNodeDistance());
    rec->setHSI(loaded.getHSI());
    rec->setRadius(loaded.getRadius());
    rec->setGlyphSize(loaded.getGlyphSizeMin(), loaded.getGlyphSizeMax());
  }
  showCurrent(nullptr);
}

// Returns copies of the records in the order of set. currentIndex is a position in that list, or
// -1 if no record fits the boxes, and SetRecords expects the same pairing.
std::vector<SessionFile::Record> GuiVisSetup::GetRecords(int& currentIndex)
{
  takeEditorColumn();
  std::vector<SessionFile::Record> records;
  for (Settings* s : set)
    records.push_back(SettingsRecord::From(s));
  currentIndex = getSettingsIndex();
  return records;
}

// Replaces all records by those of a session and selects the one at currentIndex; an index outside
// the list leaves the newest sets selected. The order of the records is kept, so the index also
// holds for set.
void GuiVisSetup::SetRecords(const std::vector<SessionFile::Record>& records, int currentIndex)
{
  // The editor points into the records that go.
  shown = nullptr;
  rendered = nullptr;
  ui.mappingwidget->SetMapping(nullptr);
  for (Settings* s : set)
    delete s;
  set.clear();
  for (const SessionFile::Record& r : records) {
    auto* s = new Settings();
    SettingsRecord::Restore(r, s);
    set.push_back(s);
  }
  const bool hasCurrent = currentIndex >= 0 && currentIndex < static_cast<int>(records.size());
  ui.somcombo->clear();
  ui.clusterCombo->clear();
  ui.dscombo->clear();
  ui.extraDscombo->clear();
  UpdateDataSets();
  if (hasCurrent) {
    const SessionFile::Record& r = records[static_cast<size_t>(currentIndex)];
    if (r.visType >= 0 && r.visType <= 2)
      ui.vistype->setCurrentIndex(r.visType);
    choose(ui.somcombo, r.som);
    if (r.visType >= 1)
      choose(ui.dscombo, r.data);
    if (r.visType == 2)
      choose(ui.extraDscombo, r.extra);
    // A record without a cluster set, or with one that can't be found, gets an empty box instead
    // of the newest set that UpdateDataSets selected.
    if (r.cluster == kNoDataset || !choose(ui.clusterCombo, r.cluster))
      ui.clusterCombo->setCurrentIndex(-1);
  }
  // The session's data set stays the choice.
  followedSom = text(ui.somcombo);
  refresh(nullptr);
  Settings* rec = current();
  // The lookup can end at another record, for instance when a saved set is not in the boxes or an
  // earlier record has the same key. The saved values must not be written into that one.
  if (!hasCurrent || rec != set[static_cast<size_t>(currentIndex)])
    return;
  // The sliders the record does not set when shown, then the record as saved
  // (moving a slider writes its whole-number value back).
  for (QSlider* s : {ui.umatline, ui.detail}) {
    // Blocked signals keep the sliders from writing rounded values into the record.
    const QSignalBlocker quiet(s);
    s->setValue(sliderValue(
        s == ui.detail ? static_cast<float>(rec->getDetail()) : rec->getGridLeveling(), s));
  }
  // Restored a second time because refresh moved sliders, which may have cut a saved 12.7 down to
  // 12 in the record.
  SettingsRecord::Restore(records[static_cast<size_t>(currentIndex)], rec);
  ui.mappingwidget->SetMapping(rec->getMapping());
  // The blocked sliders did not announce their moves, so the numbers beside them are updated by
  // hand.
  ui.ShowSliderValues();
}

// Asks for a proposed mapping of the set the current type maps and writes it into the record.
// Parameters the proposal does not mention keep their component.
void GuiVisSetup::AutoMapping()
{
  const int idx = getSettingsIndex();
  if (idx < 0)
    return;
  Settings* rec = set[static_cast<size_t>(idx)];
  // Saves the editor's choices before the proposal is applied, so parameters outside the proposal
  // keep what the user set last.
  takeEditorColumn();
  std::string name;
  switch (ui.vistype->currentIndex()) {
  case 0:
    if (!hasText(ui.somcombo))
      return;
    name = rec->getSomDS();
    break;
  case 1:
    if (!hasText(ui.somcombo) || !hasText(ui.dscombo))
      return;
    name = rec->getDataset();
    break;
  case 2:
    if (!hasText(ui.somcombo) || !hasText(ui.dscombo) || !hasText(ui.extraDscombo))
      return;
    name = rec->getMappingDataset();
    break;
  default:
    return;
  }
  if (name == kNoDataset)
    return;
  vtkFloatArray* data = DSContainer::GetMe()->GetDS(name);
  if (!data)
    return;
  // With display scaling every component reaches the fish over its own range.
  const std::vector<AutoMapping::Assignment> proposal =
      rec->getDisplayScaling() ? AutoMapping::ProposeScaled(data) : AutoMapping::Propose(data);
  for (const AutoMapping::Assignment& a : proposal) {
    std::cout << AutoMapping::Describe(data, a) << std::endl;
    rec->setMapping(a.component, a.parameter);
  }
  // The entries were changed in the record, so the editor is updated to show them, with as many
  // components as the data has.
  ui.mappingwidget->update(data->GetNumberOfComponents());
}
