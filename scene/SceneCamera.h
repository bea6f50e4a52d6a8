#ifndef SHOALMARK_SCENE_SCENECAMERA_H
#define SHOALMARK_SCENE_SCENECAMERA_H

#include <string>

class SceneLegend;
class vtkActorCollection;
class vtkRenderWindow;
class vtkRenderer;

// Where the camera of the scene stands. A render starts from the oblique
// view, except that rendering again over the SOM of the previous render keeps
// the camera where the user left it while "keep view" is on (the start
// value); a camera nobody moved since a view placed it keeps that view,
// fitted to the new scene. A scene whose bounds grew or shrank by more than
// a factor of two (their diagonal) is fitted whole into the view from the
// direction the camera looks in. A view turned to while the window had
// another shape (hidden, say) is fitted anew when the window first draws it.
//
// `terrain` is the scene's terrain actors (may be null): the views look at
// the terrain's centre, or at the scene's without terrain.
class SceneCamera
{
public:
  SceneCamera(vtkRenderer* renderer, vtkRenderWindow* window);

  // After a render whose record built a scene over SOM `som` (`built`), or
  // built none. A render that does not keep the view starts from the oblique
  // view (in perspective).
  void PlaceAfterRender(bool built, const std::string& som, vtkActorCollection* terrain);
  // Whether PlaceAfterRender would keep the view for such a render.
  bool KeepsView(bool built, const std::string& som) const;
  // The flat map: straight down as the top view, in parallel projection.
  void MapView(vtkActorCollection* terrain);
  // The legend whose boxes the views keep the scene clear of (while shown);
  // null for none.
  void SetLegend(SceneLegend* shown) { legend = shown; }
  // 45 degrees above the terrain's centre, looking along the rows so that
  // the fish show their sides: node (0, 0) at the far left, the columns to
  // the right, the rows towards the viewer; the whole scene in view.
  void ObliqueView(vtkActorCollection* terrain);
  // Straight down on the terrain, node (0, 0) at the top left (columns to
  // the right, rows downwards, as SOM tools draw maps), all in view.
  void TopView(vtkActorCollection* terrain);
  // The whole scene in view from the direction the camera looks now.
  void ResetView();
  // The last view fitted again, if nobody moved the camera since (the
  // legend was switched, say).
  void Refit(vtkActorCollection* terrain);
  // Before the window draws: a view fitted to another window size is fitted
  // again; true when it was.
  bool RefitIfReshaped(vtkActorCollection* terrain);

  void SetKeepView(bool on) { keepView = on; }
  bool GetKeepView() const { return keepView; }

private:
  // Turns the camera to look along `direction` at the terrain's centre with
  // `up`, from where the whole scene is in view.
  void LookAlong(const double direction[3], const double up[3], vtkActorCollection* terrain);
  // The same for a scene of `bounds`.
  void LookAt(const double direction[3], const double up[3], double bounds[6],
              vtkActorCollection* terrain);
  // True when the camera is where the last view put it.
  bool WhereViewLeftIt() const;
  // The diagonal of the visible props' bounds; 0 without any.
  double SceneSize() const;
  // Moves and scales the picture so that the scene's `bounds` lie in the
  // largest part of the window the legend leaves free, with room for the
  // corner marks around them.
  void KeepClearOfLegend(double bounds[6]);

  vtkRenderer* renderer;
  vtkRenderWindow* window;
  SceneLegend* legend = nullptr;
  bool keepView = true;
  // The SOM of the last render that built a scene; empty before.
  std::string viewedSom;
  // SceneSize() after that render.
  double viewedSize = 0.0;
  // The last view turned to, and the window's size it was fitted to.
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
};

#endif
