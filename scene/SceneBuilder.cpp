// Before any Qt header: the TBB headers behind it use the name Qt defines as "emit".
#include "data/ParallelLoop.h"
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "scene/SceneBuilder.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/NodeStatistics.h"
#include "data/MapFit.h"
#include "data/MissingValues.h"
#include "data/WinnerScan.h"
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/BuiltScene.h"
#include "scene/FishBatch.h"
#include "scene/FishDots.h"
#include "scene/Grid.h"
#include "scene/LabelPalette.h"
#include "scene/SceneChecks.h"
#include "scene/TupleSample.h"
#include "state/Settings.h"

namespace {

// Fish per batch: few enough that a pick tests few cells, many enough that
// a scene of 20,000 fish is drawn in well under 200 draws.
const int kFishPerBatch = 128;

// Per node, a new array of `source`'s width holding tuple k of `source` for
// every k in that node's list, in order, with room for `spare` more tuples.
std::vector<vtkSmartPointer<vtkFloatArray>>
GroupByNode(const std::vector<std::vector<vtkIdType>>& tuples, vtkFloatArray* source, int spare)
{
  const int width = source->GetNumberOfComponents();
  std::vector<vtkSmartPointer<vtkFloatArray>> arrays(tuples.size());
  const float* values = source->GetPointer(0);
  for (size_t p = 0; p < tuples.size(); ++p) {
    arrays[p] = vtkSmartPointer<vtkFloatArray>::New();
    arrays[p]->SetNumberOfComponents(width);
    arrays[p]->Allocate(
        std::max<vtkIdType>(1, (static_cast<vtkIdType>(tuples[p].size()) + spare) * width));
    for (vtkIdType k : tuples[p])
      arrays[p]->InsertNextTypedTuple(values + k * width);
  }
  return arrays;
}

// The automatic node distance is four times this radius: that of the cloud
// at the upper quartile of the clouds that carry fish (nearest rank), rather
// than of the largest. Three quarters of the clouds then keep at least half
// the distance free between them, a cloud with up to 27 times the fish of
// the typical one still stays clear of a typical neighbour, and only larger
// clouds spread over their neighbours, instead of one node that wins
// hundreds of tuples pushing every node apart and shrinking every fish to a
// speck in the first view. Clouds all alike (one fish per node) give the
// distance of four radii as before. Without any fish, one fish's radius.
float TypicalCloudRadius(std::vector<float> radii)
{
  radii.erase(std::remove_if(radii.begin(), radii.end(), [](float r) { return !(r > 0.0f); }),
              radii.end());
  if (radii.empty())
    return Fish::GetMaxSize();
  std::sort(radii.begin(), radii.end());
  const size_t rank = (3 * radii.size() + 3) / 4; // ceil(0.75 n), 1-based
  return radii[rank - 1];
}

// The record's fish size within what the panel offers, 0.25 to 4; 1 for
// anything that is no such number.
float FishSizeFactor(float requested)
{
  if (!(requested > 0.0f) || !std::isfinite(requested))
    return 1.0f;
  return std::min(4.0f, std::max(0.25f, requested));
}

// Glyph parameters the mapping feeds (fish only).
int MappedEntries(Settings* set)
{
  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  return gtype == FISH ? GlyphWrapper::GetNumberOfParameters(gtype) : 0;
}

} // namespace

SceneBuilder::SceneBuilder() = default;
SceneBuilder::~SceneBuilder() = default;

void SceneBuilder::StopIfAsked()
{
  if (stopRequested.load()) {
    std::cout << "render stopped" << std::endl;
    throw RenderCancelledException();
  }
}

void SceneBuilder::ReportClouds(vtkIdType placed, vtkIdType total, vtkIdType& reported)
{
  // About a hundred reports, the first and the last among them.
  const vtkIdType step = std::max<vtkIdType>(256, total / 100);
  if (progress &&
      (reported < 0 || placed - reported >= step || (placed == total && reported < total))) {
    reported = placed;
    progress(RenderStage::Clouds, static_cast<int>(std::min<vtkIdType>(placed, 2147483647)),
             static_cast<int>(std::min<vtkIdType>(total, 2147483647)));
  }
  StopIfAsked();
}

std::unique_ptr<BuiltScene> SceneBuilder::Build(Settings* set, RenderFishes fishes,
                                                const BuiltScene& shown)
{
  SceneChecks::CheckRecord(set);
  std::unique_ptr<BuiltScene> scene = BuiltScene::Successor(shown);
  const float height = FishCloud::GetDefaultHeight();
  // The fish of the scene shown build again in their own colour model.
  const bool hsi = Fish::GetHSI();
  try {
    MeasureScaling(set, *scene);
    BuildChecked(set, fishes, *scene);
  } catch (...) {
    FishCloud::SetDefaultHeight(height);
    Fish::EnableHSI(hsi);
    throw;
  }
  return scene;
}

void SceneBuilder::BuildChecked(Settings* set, RenderFishes fishes, BuiltScene& scene)
{
  FishCloud::SetDefaultHeight(set->getHeightOverSOM());

  std::cout << "Would render following settings: " << std::endl;
  set->PrintSelf();

  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  GlyphWrapper::SetDefaults(set->getGlyphDefaults(), gtype);
  // Label colours are red, green and blue.
  GlyphWrapper::EnableHSI(set->getHSI() && set->getFishColour() != Settings::ColourByLabels, gtype);
  // The clouds are made in node order from the record's seed: the same
  // record places its fish alike wherever it is drawn.
  FishCloud::SetPlacementSeed(set->getPlacementSeed());

  switch (set->getVisType()) {
  case 0:
    MakeNodeGlyphs(set, scene);
    break;
  case 1:
    MakeDataClouds(set, fishes, scene);
    break;
  case 2:
    MakeExtraClouds(set, fishes, scene);
    break;
  default:
    std::cout << "no visualization type given!" << std::endl;
    return;
  }
  scene.contents.visType = set->getVisType();
  CountNodes(set, scene);
  ColourByLabels(set, scene);
  StopIfAsked();
  PlaceOnTerrain(set, scene);
  StopIfAsked();
  BuildSurfaces(scene);
}

void SceneBuilder::MeasureScaling(Settings* set, BuiltScene& scene)
{
  const int type = set->getVisType();
  if (!set->getDisplayScaling() || type < 0 || type > 2) {
    scene.scaling = DisplayScaling();
    return;
  }
  DisplayScaling& scaling = scene.scaling;
  scaling = DisplayScaling(set->getMapping(), MappedEntries(set));
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = store->GetDS(set->getSomDS());
  // The arrays whose values the scene's fish show: the nodes' prototypes
  // (type 0, and type 1's prototype fish), the data set, the extra data.
  if (type <= 1)
    scaling.Measure(som, som->GetNumberOfTuples());
  if (type == 1) {
    vtkFloatArray* data = store->GetDS(set->getDataset());
    scaling.Measure(data, data->GetNumberOfTuples());
  }
  if (type == 2)
    scaling.Measure(store->GetDS(set->getMappingDataset()),
                    store->GetDS(set->getDataset())->GetNumberOfTuples());
}

const std::vector<int>& SceneBuilder::Winners(Settings* set)
{
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = store->GetDS(set->getSomDS());
  vtkFloatArray* data = store->GetDS(set->getDataset());
  const int components = som->GetNumberOfComponents();
  // Type 1 sums in double precision, type 2 in single (as they always have).
  const bool doubleSum = set->getVisType() == 1;
  WinnerScanKey& key = winnersOf;
  const std::string units = DataTransform::Get(som).Text() + DataTransform::Get(data).Text() +
                            (MissingValues::Marked(data) ? "missing" : "");
  if (key.som == som && key.data == data && key.somTime == som->GetMTime() &&
      key.dataTime == data->GetMTime() && key.components == components &&
      key.doubleSum == doubleSum && key.units == units &&
      lastWinners.size() == static_cast<size_t>(data->GetNumberOfTuples()))
    return lastWinners;
  key = WinnerScanKey();
  lastWinners.clear();
  lastFit = FitOfScan();
  std::function<void(int, int)> report;
  if (progress)
    report = [this](int done, int total) {
      progress(RenderStage::Winners, done, total);
      StopIfAsked();
    };
  // Raw data on a map of transformed data are found their winners as the
  // map was trained (kohonen's predict rule); the fish show them as loaded.
  const MapFit::Report fit = MapFit::Check(som, data);
  const vtkSmartPointer<vtkFloatArray> scanned = MapFit::ScanData(fit, data);
  lastWinners = WinnerScan::Find(som, scanned, components, doubleSum, buildThreads, report);
  lastFit.notes = fit.Notes();
  if (fit.transformed) {
    lastFit.transform = std::make_shared<const DataTransform>(fit.transform);
    lastFit.fromStep = fit.fromStep;
  }
  const int width = store->GetSOMwidth(set->getSomDS());
  const std::string crowded =
      MapFit::CrowdedNode(lastWinners, width, static_cast<int>(som->GetNumberOfTuples()));
  if (!crowded.empty())
    lastFit.notes.push_back(crowded);
  const long long empty = std::count(lastWinners.begin(), lastWinners.end(), -1);
  if (empty > 0)
    lastFit.notes.push_back(MapFit::EmptyTuples(empty, "not drawn"));
  for (const std::string& note : lastFit.notes)
    std::cout << note << std::endl;
  key.som = som;
  key.data = data;
  key.somTime = som->GetMTime();
  key.dataTime = data->GetMTime();
  key.components = components;
  key.doubleSum = doubleSum;
  key.units = units;
  return lastWinners;
}

std::vector<std::vector<vtkIdType>> SceneBuilder::ShownTuples(Settings* set, RenderFishes fishes,
                                                              std::vector<vtkIdType>& won)
{
  const std::vector<int>& winners = Winners(set);
  const int nodes =
      static_cast<int>(DSContainer::GetMe()->GetDS(set->getSomDS())->GetNumberOfTuples());
  won = TupleSample::Counts(winners, nodes);
  const vtkIdType budget = fishes == RenderFishes::All
                               ? static_cast<vtkIdType>(winners.size())
                               : static_cast<vtkIdType>(set->getFishBudget());
  return TupleSample::Choose(winners, nodes, budget, set->getSampleSeed());
}

SceneSize SceneBuilder::Measure(Settings* set)
{
  SceneChecks::CheckRecord(set);
  SceneSize size;
  const int type = set->getVisType();
  if (type < 0 || type > 2)
    return size;
  DSContainer* store = DSContainer::GetMe();
  const vtkIdType nodes = store->GetDS(set->getSomDS())->GetNumberOfTuples();
  if (type == 0) {
    size.allFish = size.sampledFish = nodes;
    return size;
  }
  const std::vector<int>& winners = Winners(set);
  size.tuples = static_cast<vtkIdType>(winners.size());
  // Tuples with no values are drawn nowhere.
  const vtkIdType placed = size.tuples - std::count(winners.begin(), winners.end(), -1);
  const std::vector<vtkIdType> shares = TupleSample::Shares(
      TupleSample::Counts(winners, static_cast<int>(nodes)), set->getFishBudget());
  vtkIdType sampled = 0;
  for (vtkIdType n : shares)
    sampled += n;
  // Type 1 adds every node's prototype.
  const vtkIdType prototypes = type == 1 ? nodes : 0;
  size.allFish = placed + prototypes;
  size.sampledFish = sampled + prototypes;
  return size;
}

void SceneBuilder::MakeNodeGlyphs(Settings* set, BuiltScene& scene)
{
  vtkFloatArray* som = DSContainer::GetMe()->GetDS(set->getSomDS());
  scene.glyphnum = static_cast<int>(som->GetNumberOfTuples());
  scene.paramnum = som->GetNumberOfComponents();
  const int glyphnum = scene.glyphnum;
  const int paramnum = scene.paramnum;
  std::cout << "paramnum: " << paramnum << std::endl;
  std::cout << "glyphnum: " << glyphnum << std::endl;

  vtkSmartPointer<vtkFloatArray> scratch = vtkSmartPointer<vtkFloatArray>::New();
  scratch->SetNumberOfComponents(paramnum);
  scratch->SetNumberOfTuples(1);
  scene.glyphs.resize(static_cast<size_t>(glyphnum));

  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  int* mapping = set->getMapping();
  for (int i = 0; i < glyphnum; ++i) {
    scratch->SetTypedTuple(0, som->GetPointer(static_cast<vtkIdType>(i) * paramnum));
    scene.scaling.Apply(scratch);
    scene.glyphs[i] = std::make_unique<GlyphWrapper>(gtype, scratch, mapping, false, 0, 0, 0, true);
  }
}

void SceneBuilder::TakeNodes(Settings* set, BuiltScene& scene)
{
  vtkFloatArray* som = DSContainer::GetMe()->GetDS(set->getSomDS());
  scene.glyphnum = static_cast<int>(som->GetNumberOfTuples());
  scene.paramnum = som->GetNumberOfComponents();
  std::cout << "set glyphnum = " << scene.glyphnum << " and paramnum = " << scene.paramnum
            << std::endl;
}

std::vector<vtkSmartPointer<vtkFloatArray>>
SceneBuilder::AssignToNodes(Settings* set, RenderFishes fishes, BuiltScene& scene,
                            vtkFloatArray* source, int spare)
{
  std::cout << "assign Data to nodes" << std::endl;
  scene.contents.nodeTuples = ShownTuples(set, fishes, scene.contents.nodeWon);
  scene.contents.fitNotes = lastFit.notes;
  scene.contents.scanTransform = lastFit.transform;
  scene.contents.scanFromStep = lastFit.fromStep;
  const std::vector<int>& winners = Winners(set);
  scene.contents.withoutValues = std::count(winners.begin(), winners.end(), -1);
  std::vector<vtkSmartPointer<vtkFloatArray>> arrays =
      GroupByNode(scene.contents.nodeTuples, source, spare);
  std::cout << "assignments made" << std::endl;
  return arrays;
}

void SceneBuilder::MakeClouds(Settings* set, BuiltScene& scene,
                              std::vector<vtkSmartPointer<vtkFloatArray>>& arrays, int* mapping)
{
  const glyphType gtype = static_cast<glyphType>(set->getGlyphType());
  vtkIdType fish = 0;
  for (const auto& tuples : arrays)
    fish += tuples->GetNumberOfTuples();
  scene.glyphs.resize(arrays.size());
  vtkIdType placed = 0, reported = -1;
  ReportClouds(placed, fish, reported);
  for (size_t i = 0; i < arrays.size(); ++i) {
    scene.scaling.Apply(arrays[i]);
    placed += arrays[i]->GetNumberOfTuples();
    scene.glyphs[i] =
        std::make_unique<GlyphWrapper>(gtype, arrays[i], mapping, false, 0, 0, 0, true);
    // The cloud holds its own copy: the grouped tuples go as soon as it stands.
    arrays[i] = nullptr;
    ReportClouds(placed, fish, reported);
  }
}

void SceneBuilder::MakeDataClouds(Settings* set, RenderFishes fishes, BuiltScene& scene)
{
  std::cout << "init multi!" << std::endl;
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = store->GetDS(set->getSomDS());
  vtkFloatArray* data = store->GetDS(set->getDataset());
  TakeNodes(set, scene);
  const int paramnum = scene.paramnum;
  // One more tuple per node for its prototype.
  std::vector<vtkSmartPointer<vtkFloatArray>> arrays = AssignToNodes(set, fishes, scene, data, 1);

  // A data set wider than the SOM: the prototype has no value for the extra
  // components, so a parameter mapped to one keeps its glyph default on the
  // prototype fish (the padding of its tuple is never shown).
  int* mapping = set->getMapping();
  const float* defaults = set->getGlyphDefaults();
  std::vector<int> unfed;
  for (int j = 0; j < MappedEntries(set); ++j)
    if (mapping[j] >= paramnum)
      unfed.push_back(j);

  std::vector<float> prototype(data->GetNumberOfComponents(), 0.0f);
  for (size_t i = 0; i < arrays.size(); ++i) {
    const float* proto = som->GetPointer(static_cast<vtkIdType>(i) * paramnum);
    std::copy(proto, proto + paramnum, prototype.begin());
    arrays[i]->InsertNextTypedTuple(prototype.data());
  }
  MakeClouds(set, scene, arrays, mapping);
  for (const auto& glyph : scene.glyphs) {
    FishCloud* cloud = glyph->GetCloud();
    if (Fish* last = cloud ? cloud->GetSingle(cloud->GetNumberOfGlyphs() - 1) : nullptr)
      for (int j : unfed)
        last->SetParam(defaults[j], j);
  }
}

void SceneBuilder::MakeExtraClouds(Settings* set, RenderFishes fishes, BuiltScene& scene)
{
  std::cout << "init renderExternData!" << std::endl;
  vtkFloatArray* extra = DSContainer::GetMe()->GetDS(set->getMappingDataset());
  TakeNodes(set, scene);
  // Tuple k of the extra data set goes to the node that data tuple k wins.
  std::vector<vtkSmartPointer<vtkFloatArray>> arrays = AssignToNodes(set, fishes, scene, extra, 0);
  MakeClouds(set, scene, arrays, set->getMapping());
}

void SceneBuilder::CountNodes(Settings* set, BuiltScene& scene)
{
  const int type = set->getVisType();
  const bool labelled = set->getLabelsDS() != SceneChecks::noDataset;
  const int terrain = set->getGridType();
  const bool counted = terrain == Settings::HitsTerrain || terrain == Settings::NodeErrorTerrain;
  if ((type != 1 && type != 2) || (!labelled && !counted))
    return;
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = store->GetDS(set->getSomDS());
  vtkFloatArray* data = store->GetDS(set->getDataset());
  SceneContents& contents = scene.contents;
  try {
    // As `winners --hits` counts them: type 1 scenes find their winners that
    // way already, type 2 sums in single precision and needs its own scan.
    // The node error is measured in the map's units, where the winners were found.
    const vtkSmartPointer<vtkFloatArray> scanned = MapFit::ScanData(MapFit::Check(som, data), data);
    const NodeStatistics statistics = type == 1 ? NodeStatistics(som, scanned, Winners(set))
                                                : NodeStatistics(som, scanned);
    contents.nodeHits = statistics.Hits();
    contents.nodeError = statistics.NodeError();
    if (labelled) {
      contents.labels = set->getLabelsDS();
      contents.nodeLabels = statistics.CountLabels(store->GetDS(set->getLabelsDS()));
    }
  } catch (const NodeStatistics::BadInputException& e) {
    throw IncompatibleDataException(e.reason());
  }
}

void SceneBuilder::ColourByLabels(Settings* set, BuiltScene& scene)
{
  SceneContents& contents = scene.contents;
  if (set->getFishColour() != Settings::ColourByLabels || contents.labels.empty())
    return;
  vtkFloatArray* labels = DSContainer::GetMe()->GetDS(contents.labels);
  const std::vector<int> index = LabelSet::Indices(labels);
  const int texts = static_cast<int>(LabelTexts::Get(labels).size());
  contents.fishByLabels = true;
  contents.fishPerLabel.assign(static_cast<size_t>(texts), 0);
  contents.fishWithoutLabel = 0;
  contents.prototypeFish = 0;
  for (size_t node = 0; node < scene.glyphs.size(); ++node) {
    FishCloud* cloud = scene.glyphs[node]->GetCloud();
    if (!cloud)
      continue;
    const std::vector<vtkIdType>& tuples = contents.nodeTuples[node];
    // The cloud's first fish show the node's tuples in order; a prototype follows (type 1).
    for (int j = 0; j < cloud->GetNumberOfGlyphs(); ++j) {
      const bool prototype = static_cast<size_t>(j) >= tuples.size();
      const int label =
          prototype ? -1 : index[static_cast<size_t>(tuples[static_cast<size_t>(j)])];
      if (label >= 0)
        ++contents.fishPerLabel[static_cast<size_t>(label)];
      else if (prototype)
        ++contents.prototypeFish;
      else
        ++contents.fishWithoutLabel;
      const LabelPalette::Rgb colour =
          label >= 0 ? LabelPalette::Colour(label, texts) : LabelPalette::Unlabelled();
      Fish* fish = cloud->GetSingle(j);
      for (int k = 0; k < 3; ++k)
        fish->SetParam(static_cast<float>(colour[static_cast<size_t>(k)]), 12 + k);
    }
  }
}

void SceneBuilder::PlaceOnTerrain(Settings* set, BuiltScene& scene)
{
  DSContainer* store = DSContainer::GetMe();
  const std::string somName = set->getSomDS();
  const int w = store->GetSOMwidth(somName);
  const int h = store->GetSOMheight(somName);
  std::cout << "setting som positions:" << std::endl;
  std::cout << "width = " << w << "   height = " << h << std::endl;

  // Every fish of the scene drawn at this multiple of its size; the node
  // distance is worked out from the clouds at their own size.
  const float fishSize = FishSizeFactor(set->getFishSize());
  const int glyphnum = scene.glyphnum;
  float d = -1.0f;
  float& maxrad = scene.maxrad;
  maxrad = -1.0f;
  if (set->getNodeDistance() < 0) {
    std::vector<float> radii(static_cast<size_t>(std::max(glyphnum, 0)));
    for (int i = 0; i < glyphnum; ++i) {
      radii[i] = scene.glyphs[i]->GetMaxRadius();
      maxrad = std::max(maxrad, radii[i]);
    }
    d = TypicalCloudRadius(radii);
    // The clouds as they will stand: the height above the terrain keeps them clear of it.
    maxrad *= fishSize;
    std::cout << "node_dist = " << d << std::endl;
    std::cout << "maxRad = " << maxrad << std::endl;
    d *= 4;
    std::cout << "node_dist = " << d << std::endl;
  } else {
    d = set->getNodeDistance();
    maxrad = set->getNodeDistance();
  }

  if (maxrad > FishCloud::GetDefaultHeight())
    FishCloud::SetDefaultHeight(static_cast<float>(static_cast<int>(maxrad) + 1));

  Grid* grid = scene.grid.get();
  std::cout << "now displaying grid..." << std::endl;
  grid->SetDim(w, h);
  std::cout << "dim set: " << w << " " << h << std::endl;
  const int mode = set->getGridType();
  grid->SetMode(mode);
  std::cout << "mode set " << std::endl;
  const bool withCluster = set->getClusterDS() != SceneChecks::noDataset;
  // Without a cluster data set the grid must not keep the one of an earlier render.
  if (mode == 2)
    grid->setCluster(withCluster ? store->GetDS(set->getClusterDS()) : nullptr);
  grid->SetNodeDist(d);
  std::cout << "node dist set: " << d << std::endl;
  grid->SetHeight(set->getGridLeveling());
  std::cout << "height set: " << set->getGridLeveling() << std::endl;
  grid->SetSOM(store->GetDS(somName));
  grid->SetTopology(store->GetSOMtopology(somName));
  grid->SetComponent(set->getComponent());
  grid->SetColourMap(set->getColourMap());
  grid->SetGroupBoundaries(set->getGroupBoundaries());
  grid->SetGroundTint(scene.contents.fishByLabels);
  const SceneContents& contents = scene.contents;
  if (mode == Settings::LabelsTerrain) {
    std::vector<double> majority(contents.nodeLabels.majority.size());
    for (size_t n = 0; n < majority.size(); ++n)
      majority[n] = contents.nodeLabels.majority[n] < 0 ? std::nan("")
                                                        : contents.nodeLabels.majority[n];
    grid->SetNodeValues(majority, "majority label", contents.nodeLabels.texts);
  } else if (mode == Settings::HitsTerrain) {
    std::vector<double> hits(contents.nodeHits.size());
    // A node that wins no tuple has nothing to show: neutral.
    for (size_t n = 0; n < hits.size(); ++n)
      hits[n] = contents.nodeHits[n] > 0 ? static_cast<double>(contents.nodeHits[n]) : std::nan("");
    grid->SetNodeValues(hits, "hits");
  } else if (mode == Settings::NodeErrorTerrain) {
    grid->SetNodeValues(contents.nodeError, "node error");
  }
  std::cout << "grid built" << std::endl;

  // Added to the VTK renderer with the fish, once the whole scene is built.
  scene.terrainActors = grid->Build();

  for (int i = 0; i < glyphnum; ++i)
    if (FishCloud* cloud = scene.glyphs[i]->GetCloud())
      cloud->SetGlyphScale(fishSize, false);

  // Without a surface the grid's heights are all 0: the glyphs keep the default height.
  float** heights = grid->getHeights();
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      scene.glyphs[r * w + c]->SetOffset(
          c * d + grid->RowShift(r),
          FishCloud::GetDefaultHeight() + (heights ? heights[r][c] : 0.0f), r * d);
  std::cout << "SOM offsets set - ready" << std::endl;
}

void SceneBuilder::BuildSurfaces(BuiltScene& scene)
{
  // Fish by fish rather than cloud by cloud: clouds differ widely in size.
  std::vector<Fish*> fishes;
  for (const auto& glyph : scene.glyphs) {
    FishCloud* cloud = glyph->GetCloud();
    if (!cloud)
      continue;
    for (int j = 0; j < cloud->GetNumberOfGlyphs(); ++j)
      fishes.push_back(cloud->GetSingle(j));
  }
  const int total = static_cast<int>(fishes.size());
  if (progress) {
    progress(RenderStage::Surfaces, 0, total);
    StopIfAsked();
  }
  const std::vector<vtkActor*> terrain = scene.TerrainActors();
  std::vector<std::unique_ptr<FishBatch>>& batches = scene.batches;

  // Consecutive fish (a cloud, neighbouring nodes) share a batch: the batches
  // stay compact in space, so that a pick ray meets few of them.
  auto batchOf = [&](int begin, int end, std::vector<std::pair<int, int>>& ranges) {
    int start = begin;
    for (int i = begin + 1; i <= end; ++i)
      if (i == end || i - start >= kFishPerBatch ||
          !FishBatch::SameDrawing(fishes[start], fishes[i])) {
        ranges.emplace_back(start, i);
        start = i;
      }
  };
  std::vector<std::pair<int, int>> ranges;
  auto takeBatches = [&](size_t from) {
    ParallelFor<size_t>(from, ranges.size(), 1, [&](size_t k) {
      batches[k]->Take(std::vector<Fish*>(fishes.begin() + ranges[k].first,
                                          fishes.begin() + ranges[k].second));
    });
  };

  const int threads = ThreadCount(buildThreads);
  tbb::task_arena arena(threads);
  arena.execute([&] {
    tbb::task_group alongside;
    // The terrain's pipeline runs alongside the fish rather than on the GUI
    // thread once they are done.
    SeenRelease();
    if (threads > 1)
      alongside.run([&] {
        SeenAcquire();
        for (vtkActor* actor : terrain)
          actor->GetBounds();
        SeenRelease();
      });
    else
      for (vtkActor* actor : terrain)
        actor->GetBounds();
    // The fish are prepared (outline and colours; their surfaces are built
    // when the first frame shows them large enough) and batched in steps;
    // with a progress report, steps of about 2 % (at least 256), each
    // reported. Steps of whole batches.
    const int wanted = progress ? std::max(256, total / 50) : 16 * kFishPerBatch;
    const int step = (wanted + kFishPerBatch - 1) / kFishPerBatch * kFishPerBatch;
    for (int begin = 0; begin < total; begin += step) {
      const int end = std::min(total, begin + step);
      ParallelFor(begin, end, 64, [&](int i) { fishes[i]->Prepare(); });
      const size_t from = ranges.size();
      batchOf(begin, end, ranges);
      while (batches.size() < ranges.size())
        batches.push_back(std::make_unique<FishBatch>());
      takeBatches(from);
      if (progress && end < total) {
        progress(RenderStage::Surfaces, end, total);
        StopIfAsked();
      }
    }
    // The dots of consecutive batches, each drawn through one actor.
    const size_t groups = (batches.size() + FishDots::kBatches - 1) / FishDots::kBatches;
    while (scene.dots.size() < groups)
      scene.dots.push_back(std::make_unique<FishDots>());
    ParallelFor<size_t>(0, groups, 1, [&](size_t g) {
      std::vector<FishBatch*> members;
      for (size_t k = g * FishDots::kBatches;
           k < std::min(batches.size(), (g + 1) * FishDots::kBatches); ++k)
        members.push_back(batches[k].get());
      scene.dots[g]->Take(members);
    });
    alongside.wait();
    SeenAcquire();
  });
#ifdef __GLIBC__
  // The surfaces let go of were spread over every building thread's heap,
  // which keeps them for reuse: hand them back before the first draw adds
  // the scene's buffers.
  malloc_trim(0);
#endif
  if (progress) {
    progress(RenderStage::Surfaces, total, total);
    StopIfAsked();
  }
}
