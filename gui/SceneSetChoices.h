#ifndef SHOALMARK_GUI_SCENESETCHOICES_H
#define SHOALMARK_GUI_SCENESETCHOICES_H

#include <string>
#include <vector>

class Settings;
struct VisSetupWidgets;

// Which of the stored sets the Mapping page offers for a scene, and what a
// record keeps of its choices when its sets change: cluster sets with one
// value per node of the chosen SOM, labels sets with one value per tuple of
// the chosen data set.
class SceneSetChoices
{
public:
  // The cluster sets that fit the chosen SOM, as the cluster box offers
  // them; the choice stays where it still fits.
  static void OfferClusterSets(VisSetupWidgets& ui);
  // The labels sets of the data set `data` (one value per tuple, with
  // texts), the one named after it first.
  static std::vector<std::string> LabelsOf(const std::string& data);
  // The record's terrain where its sets no longer make it (a cluster plane
  // without a cluster set, labels without labels, hits without data): the
  // U-matrix; its labels set where it no longer fits the data: none, or the
  // data's own labels.
  static void KeepFitting(Settings* rec);
  // Fish colour box, boundaries and the terrains the record can show.
  static void ShowLabelChoices(VisSetupWidgets& ui, Settings* rec);
  // The data set the chosen SOM was trained on (MapFit::TrainedOn), when it
  // is stored as a DATA set, becomes the data set choice; false otherwise.
  static bool ChooseTrainedOn(VisSetupWidgets& ui);
};

#endif
