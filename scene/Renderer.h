// scene/: the renderer, a facade over the parts a scene is made of (builder,
// shown scene, camera, checks, terrain, batches, legend, picking).
#ifndef SHOALMARK_SCENE_RENDERER_H
#define SHOALMARK_SCENE_RENDERER_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>
#include <vtkType.h>

#include "glyph/FishCloud.h"
#include "scene/RenderTypes.h"

class DisplayScaling;
class FishBatch;
class GlyphWrapper;
class OffscreenContext;
class Grid;
class SceneBuilder;
class SceneCamera;
class ScenePicker;
class SceneLegend;
class Settings;
class ShownScene;
struct ScenePick;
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
// The renderer owns the window (or the offscreen context) and hands the rest
// to its parts: SceneBuilder makes a new scene from a record, ShownScene
// holds the scene on the screen (props, batches, pick map, legend) and
// replaces it whole, SceneCamera places the camera.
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
  using ValuesOutOfRangeException = ::ValuesOutOfRangeException;

  // The data sets named by the record do not fit together. Thrown by
  // Render(Settings*) before the old scene is touched; reason() is a
  // one-line, human-readable explanation without a line end, e.g.
  //   catch (const Renderer::IncompatibleDataException& e) { show(e.reason()); }
  using IncompatibleDataException = ::IncompatibleDataException;

  // The render was stopped through RequestStop(); the previous scene stands
  // exactly as it was.
  using CancelledException = RenderCancelledException;

  using SceneSize = ::SceneSize;
  // Budget (a sample of at most the record's fish budget) or All.
  using Fishes = RenderFishes;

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
  // the winning nodes of the data (reporting the Winners stage, and
  // stopped by RequestStop()) and keeps them for the render that follows.
  // Throws what Render throws before it builds.
  SceneSize Measure(Settings* set);

  // Asks the render or measurement under way, or else the next one, to stop
  // at its next progress report; meant to be called from a progress
  // callback or what it runs, such as a Cancel button. The request ends with
  // that Render or Measure, however it ends.
  void RequestStop();

  // The data tuples the current scene shows and those it stands for (equal
  // unless the scene is a sample or some tuples have no values; both 0 for
  // single glyphs).
  vtkIdType GetShownTuples() const;
  vtkIdType GetTotalTuples() const;
  // How the current scene's map and data met, as its legend says it
  // (SceneContents::fitNotes); empty when they met as meant.
  const std::vector<std::string>& GetFitNotes() const;

  // The height of the glyph centres above the terrain; fish clouds read it
  // when they are created.
  static float GetDefaultHeight() { return FishCloud::GetDefaultHeight(); }
  void SetDefaultHeight(int h) { FishCloud::SetDefaultHeight(static_cast<float>(h)); }
  float GetMaxRad();

  // Access for the program's tools, tests and benchmarks.
  vtkRenderer* GetVTKRenderer() { return ren; }
  vtkRenderWindow* GetRenderWindow() { return renwin; }
  vtkRenderWindowInteractor* GetInteractor() { return iren; }
  vtkPicker* GetPicker() { return ppick; }
  // Number of glyph wrappers of the current scene (-1 before the first render).
  int GetNumberOfGlyphs() const;
  // Wrapper i of the current scene, in SOM tuple order; null outside the scene.
  GlyphWrapper* GetGlyph(int i) const;

  // How the current scene scales the mapped components for its fish (empty
  // when the record asks for values as they are); the ranges are in the
  // data's own units.
  const DisplayScaling& GetDisplayScaling() const;

  // Threads that build the fish surfaces of a render: 0 (the start value)
  // uses every hardware thread, 1 (or -1) builds them one after another on
  // the calling thread. The geometry does not depend on it.
  void SetBuildThreads(int n);
  int GetBuildThreads() const;
  // The thread count the next build will actually use.
  int GetEffectiveBuildThreads() const;

  // The fish of a scene are drawn in batches of many fish per actor (on, the
  // start value), or each through its own actor (Fish::GetActor), as a
  // reference; switches the current scene too. Picking names the fish either way.
  void SetBatchedDrawing(bool on);
  bool GetBatchedDrawing() const;
  // Number of batches of the current scene.
  int GetNumberOfBatches() const;
  // Batch k of the current scene (null outside).
  FishBatch* GetBatch(int k) const;
  // The visible actors of the scene, a batch counting as the fish it shows:
  // the fish and the terrain pieces shown.
  int GetSceneActorCount();
  // Each batch is drawn at the detail its fish's size on the screen needs
  // (on, the start value: FishDetailChoice), or every fish with its whole
  // surface (the reference the pictures are compared with). While the
  // camera moves (the window's desired update rate at the interactor's
  // interactive rate), fish of a few pixels are dots until it rests.
  void SetDetailBySize(bool on);
  bool GetDetailBySize() const;
  // Memory the batches' built surfaces may keep (1 GiB at start).
  void SetDetailMemoryBudget(size_t bytes);
  // What the batches' built surfaces take now.
  size_t GetDetailBytes() const;

  // Called on the rendering thread as a render or measurement goes on, with
  // the stage it is in. Winners, while the winning nodes of the data are
  // found: (0, tuples), then after blocks of tuples, last (tuples, tuples).
  // Clouds, while the fish clouds are made and their fish placed: (0, fish),
  // then after clouds, last (fish, fish). Surfaces, while the fish surfaces
  // are built: (0, fish), then after each step of batches, last (fish, fish).
  // An empty function turns the reports off.
  void SetProgressCallback(RenderProgress callback);

  // Winning node of every tuple of `data`: the prototype of `som` with the
  // smallest squared Euclidean distance over the first `components`
  // components; nodes are scanned in order and only a strictly smaller
  // distance replaces the winner, so ties go to the lower node. The sum is
  // kept in double precision when `doubleSum` is set, else in single
  // precision. `threads` as for SetBuildThreads; every thread count gives the
  // same winners. Both arrays must have at least `components` components.
  // `report`, when given, is called on the calling thread as the progress
  // callback is in the Winners stage; an exception from it stops the scan and
  // is passed on.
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
  // since a view placed it keeps that view, fitted to the new scene, and so
  // does a scene more than twice or less than half as large as the one
  // before, from the direction the camera looks in.
  // 45 degrees above the terrain's centre, looking along the rows so that
  // the fish show their sides: node (0, 0) at the far left, the columns to
  // the right, the rows towards the viewer; the whole scene in view.
  void ObliqueView();
  // Straight down on the terrain, node (0, 0) at the top left (columns to
  // the right, rows downwards, as SOM tools draw maps), all in view.
  void TopView();
  // The flat map, the printable figure: straight down in parallel
  // projection, node (0, 0) at the top left as in the top view, the terrain
  // drawn as flat cells (squares, or hexagons on a hexagonal map) in its
  // colours with a thin outline each, every fish turned so that its side
  // faces the viewer; the legend, bar and marks beside the map. Picking
  // works on the fish and the cells. The oblique and top views leave it;
  // rendering again keeps it while the view is kept.
  void MapView();
  bool GetMapView() const { return mapView; }
  // The whole scene in view from the direction the camera looks now (what
  // the style's "r" key does).
  void ResetView();
  void SetKeepViewOnRerender(bool on);
  bool GetKeepViewOnRerender() const;
  // The key of the mapping, the terrain's colour bar and the orientation
  // marks; shown at the start.
  void SetLegendVisible(bool on);
  bool GetLegendVisible() const;
  SceneLegend* GetLegend() const;

  // Picking. PickAt makes what pixel (x, y) of the view shows (VTK's display
  // coordinates: pixels from the lower left corner; ScenePicker::PickPixel:
  // a fish over any part of it) the current pick and marks it; nothing
  // there (the background) clears the pick. PickChanged() is emitted at
  // once, before the mark is drawn: in the window with its next frame,
  // without a window at once. The view's clicks, its "p" key and Escape
  // come here. Camera moves keep the pick, a new Render(Settings*) clears it;
  // PickChanged() follows every change.
  void PickAt(int x, int y);
  void ClearPick();
  const ScenePick& GetPick() const;
  // The current pick in words (PickReport), or a hint while there is none.
  std::string DescribePick() const;
  // What lies under display point (x, y) (not a pixel: PickAt(x, y) asks
  // for (x + 0.5, y + 0.5)), without changing anything.
  ScenePick PickQuery(double x, double y);
  ScenePicker* GetScenePicker();

signals:
  void PickChanged();

public slots:
  Grid* GetGrid();

private:
  Renderer(QWidget* frame, int offscreenWidth, int offscreenHeight);
  ~Renderer() override;

  // Hands the style's pick requests to PickAt and ClearPick.
  void ConnectPicking(vtkObject* style);
  // The window draws its new scene as soon as it is on screen, rather than
  // showing the frame of the scene before until the next input.
  void ShowScene();
  // Tells of the pick just changed, then draws its mark.
  void ShowPick();
  bool eventFilter(QObject* watched, QEvent* event) override;

  QWidget* vtkwidget;
  vtkRenderWindow* renwin;
  vtkRenderer* ren;
  vtkRenderWindowInteractor* iren;
  vtkPicker* ppick;
  std::unique_ptr<OffscreenContext> offscreen;

  std::unique_ptr<SceneBuilder> builder;
  std::unique_ptr<ShownScene> shown;
  std::unique_ptr<SceneCamera> camera;
  // The scene changed since the window last drew.
  bool sceneStale = false;
  bool mapView = false;
  // Leaves the map view (turning the fish upright again), for another view.
  void LeaveMapView();
  unsigned long drawnObserver = 0;

  static Renderer* instance;
};

#endif
