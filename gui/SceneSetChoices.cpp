/*
 * Keeps the choices of cluster, labels and data sets in step with what DSContainer holds. Names go
 * into the boxes through NameText in two forms, a text to show and data to find the entry by.
 * LabelsOf is the shared test for labels: KeepFitting corrects the record with it, and
 * ShowLabelChoices fills the fish colour box with it but leaves the record as it is.
 */
#include "gui/SceneSetChoices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVariant>

#include <vtkFloatArray.h>

#include <algorithm>

#include "data/ClusterSetFit.h"
#include "data/DSContainer.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MapFit.h"
#include "gui/NameText.h"
#include "gui/VisSetupWidgets.h"
#include "state/Settings.h"

namespace {

const char* const kNoDataset = "no dataset";

} // namespace

void SceneSetChoices::OfferClusterSets(VisSetupWidgets& ui)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = store->GetDS(NameText::Chosen(ui.somcombo));
  const bool had = ui.clusterCombo->currentIndex() >= 0;
  const std::string chosen = NameText::Chosen(ui.clusterCombo);
  // The old choice is read before the box is cleared. Signals stay blocked to the end of the
  // function, so the refill is not taken for a choice by the user.
  const QSignalBlocker quiet(ui.clusterCombo);
  ui.clusterCombo->clear();
  for (int i = 0; i < store->GetNumberOfArrays(); ++i)
    if (store->GetDSType(i) == CLUSTER && ClusterSetFit::FitsMap(store->GetDS(i), som)) {
      const std::string name = store->GetDSName(i);
      ui.clusterCombo->addItem(NameText::ToText(name), NameText::ToData(name));
    }
  // Qt selects the first item added to an empty box by itself, so a box without a fitting earlier
  // choice is set back to none.
  if (!had || !NameText::Choose(ui.clusterCombo, chosen))
    ui.clusterCombo->setCurrentIndex(-1);
}

std::vector<std::string> SceneSetChoices::LabelsOf(const std::string& data)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* array = store->GetDS(data);
  std::vector<std::string> names;
  for (int i = 0; i < store->GetNumberOfArrays(); ++i) {
    vtkFloatArray* set = store->GetDS(i);
    if (store->GetDSType(i) != CLUSTER || !LabelTexts::Has(set) ||
        !ClusterSetFit::FitsData(set, array))
      continue;
    const std::string name = store->GetDSName(i);
    // With fitting sets A, B and then the one named after the data, the result is that one, A, B.
    // KeepFitting takes the front as its default.
    names.insert(name == LabelSet::NameFor(data) ? names.begin() : names.end(), name);
  }
  return names;
}
void SceneSetChoices::KeepFitting(Settings* rec)
{
  const bool aboveMap = rec->getVisType() == 1 || rec->getVisType() == 2;
  const std::vector<std::string> labels =
      aboveMap ? LabelsOf(rec->getDataset()) : std::vector<std::string>();
  // Has to come before the terrain check, which reads the labels set corrected here. Without data
  // above a map the list is empty, so the labels are dropped too.
  if (std::find(labels.begin(), labels.end(), rec->getLabelsDS()) == labels.end()) {
    rec->setLabelsDS(labels.empty() ? kNoDataset : labels.front());
    if (labels.empty())
      rec->setFishColour(Settings::ColourFromMapping);
  }
  const int terrain = rec->getGridType();
  // The last condition relies on the order of the enum: HitsTerrain and every terrain numbered
  // above it need data above a map.
  const bool fits = (terrain != Settings::ClusterPlane || rec->getClusterDS() != kNoDataset) &&
                    (terrain != Settings::LabelsTerrain || rec->getLabelsDS() != kNoDataset) &&
                    (terrain < Settings::HitsTerrain || aboveMap);
  if (!fits)
    rec->setGridType(Settings::UMatrix);
}

void SceneSetChoices::ShowLabelChoices(VisSetupWidgets& ui, Settings* rec)
{
  const int type = ui.vistype->currentIndex();
  const bool aboveMap = type == 1 || type == 2;
  {
    const QSignalBlocker quiet(ui.fishColour);
    ui.fishColour->clear();
    ui.fishColour->addItem(QStringLiteral("From the mapping"), QVariant());
    if (rec && aboveMap)
      for (const std::string& name : LabelsOf(rec->getDataset()))
        ui.fishColour->addItem(QStringLiteral("By ") + NameText::ToText(name),
                               NameText::ToData(name));
    // A missing record, colour from the mapping and a labels set not in the list all end at entry
    // 0.
    if (!rec || rec->getFishColour() != Settings::ColourByLabels ||
        !NameText::Choose(ui.fishColour, rec->getLabelsDS()))
      ui.fishColour->setCurrentIndex(0);
    ui.fishColour->setEnabled(ui.fishColour->count() > 1);
  }
  ui.labelsTerrain->setEnabled(rec && aboveMap && rec->getLabelsDS() != kNoDataset);
  ui.hitsTerrain->setEnabled(aboveMap);
  ui.nodeErrorTerrain->setEnabled(aboveMap);
  ui.groupBoundaries->setChecked(!rec || rec->getGroupBoundaries());
}

bool SceneSetChoices::ChooseTrainedOn(VisSetupWidgets& ui)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = store->GetDS(NameText::Chosen(ui.somcombo));
  const std::string trainedOn = som ? MapFit::TrainedOn(som) : std::string();
  if (trainedOn.empty() || store->GetDSType(trainedOn) != DATA)
    return false;
  // Also false when the data set box has no entry for the set.
  return NameText::Choose(ui.dscombo, trainedOn);
}
