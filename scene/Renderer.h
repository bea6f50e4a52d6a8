#ifndef SHOALMARK_SCENE_RENDERER_H
#define SHOALMARK_SCENE_RENDERER_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include "glyph/FishCloud.h"

class DisplayScaling;
class FishBatch;
class GlyphWrapper;
class OffscreenContext;
class Grid;
class ScenePicker;
class SceneLegend;
class Settings;
struct SceneContents;
struct ScenePick;
class vtkActor;
class vtkActorCollection;
class vtkFloatArray;
class vtkObject;
class vtkPicker;
class vtkRenderWindow;
class vtkRenderWindowInteractor;
class vtkRenderer;

// The single owner of the 3-D scene on the "Visualization" page: a VTK render
// window hosted in a Qt widget, one VTK renderer, an interactor with the
// terrain style and a cell picker. Render(Settings*) throws the previous scene
// away and builds a new one: one glyph wrapper per SOM node, the terrain, and
// the glyphs stood on it.
//
// The object itself is never shown and has no parent; only GetWidget() goes
// into a layout. Create it once (Create), reach it through GetMe(), destroy it
// with Delete(). GUI thread only.
class Renderer : public QWidget
{
  Q_OBJECT

public:
  // A value the mapping would feed into a fish lies outside [0.0, 1.0] or is
  // not a number. Thrown by Render(Settings*) before the old scene is touched.
  class ValuesOutOfRangeException
  {
  };

  // The data sets named by the record do not fit together (a name that is not
  // stored, a SOM whose tuple count is not width x height, a data set narrower
  // than the SOM, too few extra tuples, a mapping entry beyond its array, ...).
  // Thrown by Render(Settings*) before the old scene is touched; reason() is a
  // one-line, human-readable explanation without a line end, e.g.
  //   catch (const Renderer::IncompatibleDataException& e) { show(e.reason()); }
  class IncompatibleDataException
  {
  public:
    explicit IncompatibleDataException(std::string why) : why(std::move(why)) {}
    const std::string& reason() const { return why; }

  private:
    std::string why;
  };

  // The render was stopped through RequestStop(); the previous scene stands
  // exactly as it was.
  class CancelledException
  {
  };

  // How big a record's scene is: the data tuples it shows above the map
  // (0 for single glyphs), its fish when every tuple is drawn, and its fish
  // with the record's fish budget applied (TupleSample).
  struct SceneSize
  {
    vtkIdType tuples = 0;
    vtkIdType allFish = 0;
    vtkIdType sampledFish = 0;
  };

  // Whether a render draws a sample of at most the record's fish budget, or
  // every tuple.
  enum class Fishes
  {
    Budget,
    All
  };

  // Constructs the renderer on `frame` the first time; null (and nothing
  // created) while an instance exists.
  static Renderer* Create(QWidget* frame);
  // The same renderer without a window or a display, drawing into an
  // offscreen context of width x height pixels (GetWidget() is null); null
  // while an instance exists. Throws OffscreenContext::UnavailableException.
  static Renderer* CreateOffscreen(int width, int height);
  static Renderer* GetMe();
  static void Delete();

  // The widget that shows the render window; a child of the frame given to Create.
  QWidget* GetWidget();
  // Offscreen renderers only: draw at this size from now on.
  void SetOffscreenSize(int width, int height);

  // Rebuilds the scene from the record (the record is only read). May throw
  // ValuesOutOfRangeException or IncompatibleDataException, in both cases
  // before anything of the previous scene is discarded.
  // The record's fish budget applies (a sample when the scene would hold
  // more fish), unless `fishes` is All. The new scene is built beside the old
  // one and replaces it only when complete: a refusal, an exception or
  // RequestStop() (CancelledException) leaves the old scene as it was.
  void Render(Settings* set, Fishes fishes);
  void Render(Settings* set) { Render(set, Fishes::Budget); }
  void Render() {}

  // The size of the scene the record would make, without building it. Finds
  // the winning nodes of the data (reporting through the scan callback, and
  // stopped by RequestStop()) and keeps them for the render that follows.
  // Throws what Render throws before it builds.
  SceneSize Measure(Settings* set);

  // Asks the render or measurement under way, or else the next one, to stop
  // at its next progress report; meant to be called from a progress
  // callback or what it runs, such as a Cancel button. The request ends with
  // that Render or Measure, however it ends.
  void RequestStop() { stopRequested = true; }

  // The data tuples the current scene shows and those it stands for (equal
  // unless the scene is a sample; both 0 for single glyphs).
  vtkIdType GetShownTuples() const;
  vtkIdType GetTotalTuples() const;

  // The height of the glyph centres above the terrain; fish clouds read it
  // when they are created.
  static float GetDefaultHeight() { return FishCloud::GetDefaultHeight(); }
  void SetDefaultHeight(int h) { FishCloud::SetDefaultHeight(static_cast<float>(h)); }
  float GetMaxRad() { return maxrad; }

  // Access for the program's tools, tests and benchmarks.
  vtkRenderer* GetVTKRenderer() { return ren; }
  vtkRenderWindow* GetRenderWindow() { return renwin; }
  vtkRenderWindowInteractor* GetInteractor() { return iren; }
  vtkPicker* GetPicker() { return ppick; }
  // Number of glyph wrappers of the current scene (-1 before the first render).
  int GetNumberOfGlyphs() const { return glyphnum; }
  // Wrapper i of the current scene, in SOM tuple order; null outside the scene.
  GlyphWrapper* GetGlyph(int i) const;

  // How the current scene scales the mapped components for its fish (empty
  // when the record asks for values as they are); the ranges are in the
  // data's own units.
  const DisplayScaling& GetDisplayScaling() const { return *scaling; }

  // Threads that build the fish surfaces of a render: 0 (the start value)
  // uses every hardware thread, 1 (or -1) builds them one after another on
  // the calling thread. The geometry does not depend on it.
  void SetBuildThreads(int n) { buildThreads = n < -1 ? -1 : n; }
  int GetBuildThreads() const { return buildThreads; }
  // The thread count the next build will actually use.
  int GetEffectiveBuildThreads() const;

  // The fish of a scene are drawn in batches of many fish per actor (on, the
  // start value), or each through its own actor (Fish::GetActor), as a
  // reference; switches the current scene too. Picking names the fish either way.
  void SetBatchedDrawing(bool on);
  bool GetBatchedDrawing() const { return batchedDrawing; }
  // Number of batches of the current scene.
  int GetNumberOfBatches() const;
  // Batch k of the current scene (null outside).
  FishBatch* GetBatch(int k) const;
  // The visible actors of the scene, a batch counting as the fish it shows:
  // the fish and the terrain pieces shown.
  int GetSceneActorCount();

  // Called on the rendering thread while the fish surfaces of a render are
  // built: first with (0, total), then after each batch, last with
  // (total, total). An empty function turns the reports off.
  void SetProgressCallback(std::function<void(int done, int total)> callback)
  {
    progress = std::move(callback);
  }

  // Called on the rendering thread while the winning nodes of the data are
  // found: (0, tuples), then after blocks of tuples, last (tuples, tuples).
  void SetScanProgressCallback(std::function<void(int done, int total)> callback)
  {
    scanProgress = std::move(callback);
  }

  // Called on the rendering thread while the fish clouds of the data are
  // made and their fish placed, before their surfaces are built: (0, fish),
  // then after clouds, last (fish, fish).
  void SetCloudProgressCallback(std::function<void(int done, int total)> callback)
  {
    cloudProgress = std::move(callback);
  }

  // Winning node of every tuple of `data`: the prototype of `som` with the
  // smallest squared Euclidean distance over the first `components`
  // components; nodes are scanned in order and only a strictly smaller
  // distance replaces the winner, so ties go to the lower node. The sum is
  // kept in double precision when `doubleSum` is set, else in single
  // precision. `threads` as for SetBuildThreads; every thread count gives the
  // same winners. Both arrays must have at least `components` components.
  // `report`, when given, is called on the calling thread as for the scan
  // callback; an exception from it stops the scan and is passed on.
  static std::vector<int> FindWinners(vtkFloatArray* som, vtkFloatArray* data, int components,
                                      bool doubleSum, int threads = 0,
                                      const std::function<void(int, int)>& report = {});
  // The plain scan, one tuple and one node after another: the reference the
  // faster FindWinners is measured and checked against.
  static std::vector<int> FindWinnersSequential(vtkFloatArray* som, vtkFloatArray* data,
                                                int components, bool doubleSum);

  // The view. A render starts from the oblique view, except that rendering
  // again over the SOM of the previous render keeps the camera where the user
  // left it while "keep view" is on (the start value); a camera nobody moved
  // since a view placed it keeps that view, fitted to the new scene.
  // 45 degrees above the terrain's centre, looking along the rows so that
  // the fish show their sides: node (0, 0) at the far left, the columns to
  // the right, the rows towards the viewer; the whole scene in view.
  void ObliqueView();
  // Straight down on the terrain, node (0, 0) at the top left (columns to
  // the right, rows downwards, as SOM tools draw maps), all in view.
  void TopView();
  // The whole scene in view from the direction the camera looks now (what
  // the style's "r" key does).
  void ResetView();
  void SetKeepViewOnRerender(bool on) { keepView = on; }
  bool GetKeepViewOnRerender() const { return keepView; }
  // The key of the mapping, the terrain's colour bar and the orientation
  // marks; shown at the start.
  void SetLegendVisible(bool on);
  bool GetLegendVisible() const;
  SceneLegend* GetLegend() const { return legend.get(); }

  // Picking. PickAt makes what lies under display point (x, y) of the view
  // (VTK's display coordinates: pixels from the lower left corner) the
  // current pick, marks it in the scene and redraws; nothing there (the
  // background) clears the pick. The view's clicks, its "p" key and Escape
  // come here. Camera moves keep the pick, a new Render(Settings*) clears it;
  // PickChanged() follows every change.
  void PickAt(int x, int y);
  void ClearPick();
  const ScenePick& GetPick() const;
  // The current pick in words (PickReport), or a hint while there is none.
  std::string DescribePick() const;
  // What PickAt would pick, without changing anything.
  ScenePick PickQuery(double x, double y);
  ScenePicker* GetScenePicker() { return scenePicker.get(); }

signals:
  void PickChanged();

public slots:
  Grid* GetGrid();

protected:
  void init_single_glyphs(Settings* set);
  void init_multi_glyphs(Settings* set);
  void renderExternData(Settings* set);
  void set_som_positions(Settings* set);

private:
  Renderer(QWidget* frame, int offscreenWidth, int offscreenHeight);
  ~Renderer() override;

  // Everything that makes up one scene, so that a new one can be built
  // beside the one shown.
  struct Scene;
  // Moves the current scene out into `old` and leaves the members empty,
  // with a new grid, for the scene to be built.
  void TakeScene(Scene& old);
  // Discards what the members hold and puts `old` back.
  void PutScene(Scene& old);
  // The steps of Render that build the new scene into the members; false
  // (the camera takes the scene's bounds from the batches).
  bool BuildScene(Settings* set, Fishes fishes, double bounds[6]);

  // Throws when the record cannot be rendered; reads nothing outside an array.
  void CheckRecord(Settings* set);
  // The ranges the record's display scaling takes from the scene's data
  // sets (none when it is off); after CheckRecord.
  void MeasureScaling(Settings* set);
  // Throws CancelledException once a stop has been requested.
  void StopIfAsked();
  // Reports `placed` of `total` fish placed in their clouds when enough
  // are new since `reported` (or it is the first or the last), then stops if asked.
  void ReportClouds(vtkIdType placed, vtkIdType total, vtkIdType& reported);
  // The winning nodes of the record's data (types 1 and 2), from the last
  // scan when the arrays have not changed since.
  const std::vector<int>& Winners(Settings* set);
  // Per node, the tuples its cloud shows, in tuple order, and in `won` how
  // many it wins.
  std::vector<std::vector<vtkIdType>> ShownTuples(Settings* set, Fishes fishes,
                                                  std::vector<vtkIdType>& won);
  // Takes every prop (glyphs and terrain) out of the VTK renderer.
  void RemoveProps();
  // Discards the glyphs and every prop of the VTK renderer.
  void ClearScene();
  // Builds every fish of the scene, in parallel, and gathers their surfaces
  // into the batches.
  void BuildSurfaces();
  // Adds the batches' actors (or, unbatched, the fish's own) to the renderer.
  void AddFishProps();
  // Leaves fish hidden through their own actors out of the batches.
  void SyncBatches();
  // After every frame; once after a new scene's first.
  void FirstFrameDrawn();
  // The fish of the scene in the pick map, through what draws them.
  void AddFishPicks();
  vtkActor* FirstTerrainActor();
  // GetSceneActorCount for the renderer's props with these batches.
  int SceneActorCount(const std::vector<std::unique_ptr<FishBatch>>& shown);
  // Hands the style's pick requests to PickAt and ClearPick.
  void ConnectPicking(vtkObject* style);
  // Records what the new scene shows and fills the pick map: every fish's
  // actor back to its node, cloud index and data tuple; the terrain.
  void FillPickMap(Settings* set);
  // Where the camera stands after a render; `bounds` as for ResetCamera.
  void PlaceCamera(Settings* set, bool built, const double bounds[6], bool bounded);
  // Turns the camera to look along `direction` at the terrain's centre with
  // `up`, from where the whole scene (of `bounds`) is in view.
  void LookAlong(const double direction[3], const double up[3]);
  void LookAt(const double direction[3], const double up[3], double bounds[6]);
  // The window draws its new scene as soon as it is on screen, rather than
  // showing the frame of the scene before until the next input.
  void ShowScene();
  bool eventFilter(QObject* watched, QEvent* event) override;

  QWidget* vtkwidget;
  vtkRenderWindow* renwin;
  vtkRenderer* ren;
  vtkRenderWindowInteractor* iren;
  vtkPicker* ppick;
  GlyphWrapper** mainglyph;
  Grid* grid;
  int glyphnum;
  int paramnum;
  float maxrad;

  std::unique_ptr<OffscreenContext> offscreen;
  int buildThreads = 0;
  bool batchedDrawing = true;
  std::vector<std::unique_ptr<FishBatch>> batches;
  int fishCount = 0;
  bool sceneUndrawn = false;
  std::function<void(int, int)> progress;
  std::function<void(int, int)> scanProgress;
  std::function<void(int, int)> cloudProgress;
  std::atomic<bool> stopRequested{false};
  Fishes fishesOfRender = Fishes::Budget;
  // The last winner scan and what it was made from.
  struct WinnerScanKey
  {
    vtkWeakPointer<vtkFloatArray> som;
    vtkWeakPointer<vtkFloatArray> data;
    vtkMTimeType somTime = 0;
    vtkMTimeType dataTime = 0;
    int components = 0;
    bool doubleSum = false;
  } winnersOf;
  std::vector<int> lastWinners;
  // The terrain actors of the last positioning (held by the grid).
  vtkActorCollection* terrainActors = nullptr;
  std::unique_ptr<ScenePicker> scenePicker;
  std::unique_ptr<SceneContents> sceneContents;
  std::unique_ptr<DisplayScaling> scaling;

  std::unique_ptr<SceneLegend> legend;
  bool keepView = true;
  // The SOM of the last render that built a scene; empty before.
  std::string viewedSom;
  // The scene changed since the window last drew.
  bool sceneStale = false;
  unsigned long drawnObserver = 0;
  // The last view turned to, and the window's size it was fitted to; fitted
  // anew when the window first draws it at another size.
  struct Fit
  {
    double direction[3] = {0.0, 0.0, -1.0};
    double up[3] = {0.0, 1.0, 0.0};
    int size[2] = {0, 0};
    bool pending = false;
    // Where it put the camera; a camera still there has not been moved since.
    double position[3] = {0.0, 0.0, 0.0};
    double focal[3] = {0.0, 0.0, 0.0};
  } fit;
  // True when the camera is where the last view put it.
  bool CameraWhereViewLeftIt();

  static Renderer* instance;
};

#endif
