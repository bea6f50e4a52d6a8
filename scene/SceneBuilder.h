#ifndef SHOALMARK_SCENE_SCENEBUILDER_H
#define SHOALMARK_SCENE_SCENEBUILDER_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include "scene/RenderTypes.h"

struct BuiltScene;
class DataTransform;
class Settings;
class vtkFloatArray;

// Makes a complete new scene from a record, beside the scene shown and
// without touching it: the checks, the winning nodes of the data (kept for
// the next render over the same arrays), the sample of the fish budget, the
// glyph wrappers and their fish clouds, the terrain and the fish placed on
// it, the fish surfaces built in parallel and gathered into batches. Reports
// its progress per stage and stops when asked to (RenderCancelledException).
// Nothing it makes is added to a VTK renderer.
class SceneBuilder
{
public:
  SceneBuilder();
  ~SceneBuilder();
  SceneBuilder(const SceneBuilder&) = delete;
  SceneBuilder& operator=(const SceneBuilder&) = delete;

  // The scene `set` makes, to replace `shown`. Throws what
  // SceneChecks::CheckRecord throws before anything is built, and
  // RenderCancelledException once a stop has been requested; either way the
  // fish height above the terrain and the fish's colour model are left as they were.
  std::unique_ptr<BuiltScene> Build(Settings* set, RenderFishes fishes, const BuiltScene& shown);

  // The size of the scene the record would make, without building it; the
  // winners it finds are kept for the build that follows.
  SceneSize Measure(Settings* set);

  // An empty function turns the reports off.
  void SetProgressCallback(RenderProgress callback) { progress = std::move(callback); }
  // The build or measurement under way, or else the next one, stops at its
  // next progress report; the request holds until EndStopRequest().
  void RequestStop() { stopRequested = true; }
  void EndStopRequest() { stopRequested = false; }

  // 0 uses every hardware thread, 1 (or -1) builds on the calling thread alone.
  void SetBuildThreads(int n) { buildThreads = n < -1 ? -1 : n; }
  int GetBuildThreads() const { return buildThreads; }

private:
  // Throws RenderCancelledException once a stop has been requested.
  void StopIfAsked();
  // Reports `placed` of `total` fish placed in their clouds when enough
  // are new since `reported` (or it is the first or the last), then stops if asked.
  void ReportClouds(vtkIdType placed, vtkIdType total, vtkIdType& reported);
  // The winning nodes of the record's data (types 1 and 2), from the last
  // scan when the arrays have not changed since.
  const std::vector<int>& Winners(Settings* set);
  // Per node, the tuples its cloud shows, in tuple order, and in `won` how
  // many it wins.
  std::vector<std::vector<vtkIdType>> ShownTuples(Settings* set, RenderFishes fishes,
                                                  std::vector<vtkIdType>& won);
  // The ranges the record's display scaling takes from the scene's data
  // sets (none when it is off).
  void MeasureScaling(Settings* set, BuiltScene& scene);
  // The steps of Build once the record has passed the checks.
  void BuildChecked(Settings* set, RenderFishes fishes, BuiltScene& scene);
  // One glyph per node showing its prototype (type 0).
  void MakeNodeGlyphs(Settings* set, BuiltScene& scene);
  // The glyph and parameter counts of the record's SOM.
  void TakeNodes(Settings* set, BuiltScene& scene);
  // Per node the tuples of `source` its cloud shows, grouped, with room for
  // `spare` more; the scene's contents keep the tuple numbers.
  std::vector<vtkSmartPointer<vtkFloatArray>> AssignToNodes(Settings* set, RenderFishes fishes,
                                                            BuiltScene& scene,
                                                            vtkFloatArray* source, int spare);
  // Per node a glyph of the tuples in `arrays` (scaled for display) through
  // `mapping`, reporting their fish as they are placed.
  void MakeClouds(Settings* set, BuiltScene& scene,
                  std::vector<vtkSmartPointer<vtkFloatArray>>& arrays, int* mapping);
  // Per node a cloud of the data tuples it wins and its prototype (type 1).
  void MakeDataClouds(Settings* set, RenderFishes fishes, BuiltScene& scene);
  // Per node a cloud of the extra data's tuples its data tuples win (type 2).
  void MakeExtraClouds(Settings* set, RenderFishes fishes, BuiltScene& scene);
  // The hits, node error and labels per node (types 1 and 2) where the
  // record's labels or terrain need them; the fish coloured by label.
  void CountNodes(Settings* set, BuiltScene& scene);
  void ColourByLabels(Settings* set, BuiltScene& scene);
  // Builds the terrain and stands the glyphs on it.
  void PlaceOnTerrain(Settings* set, BuiltScene& scene);
  // Builds every fish of the scene, in parallel, and gathers their surfaces
  // into the batches.
  void BuildSurfaces(BuiltScene& scene);

  int buildThreads = 0;
  RenderProgress progress;
  std::atomic<bool> stopRequested{false};
  // The last winner scan and what it was made from.
  struct WinnerScanKey
  {
    vtkWeakPointer<vtkFloatArray> som;
    vtkWeakPointer<vtkFloatArray> data;
    vtkMTimeType somTime = 0;
    vtkMTimeType dataTime = 0;
    int components = 0;
    bool doubleSum = false;
    // What the arrays carry that no modification time tells: their
    // transforms and missing-values marks.
    std::string units;
  } winnersOf;
  std::vector<int> lastWinners;
  // How the map and data of the last scan met (MapFit), for the scene's contents.
  struct FitOfScan
  {
    std::vector<std::string> notes;
    std::shared_ptr<const DataTransform> transform;
    std::size_t fromStep = 0;
  } lastFit;
};

#endif
