#ifndef SHOALMARK_SCENE_SCENELEGEND_H
#define SHOALMARK_SCENE_SCENELEGEND_H

#include <string>
#include <vector>

#include <vtkSmartPointer.h>

class DisplayScaling;
class Grid;
class Settings;
class vtkActor;
class vtkLookupTable;
class vtkRenderWindow;
class vtkRenderer;
class vtkScalarBarActor;
class vtkTextActor;

// The overlay that tells how to read the scene: a key of the mapped glyph
// parameters (top left), a colour bar of the terrain's quantity in the data's
// own values (bottom right), and the map's orientation at the terrain's
// corners: node (0, 0), the last column and the last row.
//
// Its texts are sized in points, so a window rendered at a higher DPI (as
// when the view is saved magnified) draws them larger and sharp.
class SceneLegend
{
public:
  SceneLegend();
  ~SceneLegend();
  SceneLegend(const SceneLegend&) = delete;
  SceneLegend& operator=(const SceneLegend&) = delete;

  // Draws the legend over `scene` in `window`: in a renderer of its own on
  // the layer above, looking through the scene's camera, so that it is
  // neither one of the scene's props nor picked.
  void Attach(vtkRenderWindow* window, vtkRenderer* scene);
  // Rebuilds the legend for the scene just built from `set` over `grid`
  // (whose terrain is `terrain`, may be null).
  void Refresh(Settings* set, Grid* grid, vtkActor* terrain,
               const DisplayScaling* scaling = nullptr);
  // A scene that shows a sample of its tuples (shown < total) says so in a
  // last key line, "showing 50000 of 1000000 tuples"; otherwise nothing.
  // After Refresh.
  void SetShownTuples(long long shown, long long total);
  // Lines on how map and data met (SceneContents::fitNotes: "data
  // standardized as the map was trained", "winners from the first 13 of 30
  // components", ...) as the key's last lines. After Refresh.
  void AddNotes(const std::vector<std::string>& notes);
  // An empty legend: nothing is shown until the next Refresh.
  void Clear();

  void SetVisible(bool on);
  bool GetVisible() const { return visible; }

  // "<parameter meaning> <j> <- <component label>", one line per mapped
  // glyph parameter in parameter order, e.g. "red 12 <- 3 alcohol". The
  // labels are those of the array the mapping indexes: the SOM (type 0), the
  // data set (1) or the extra data set (2). Fish coloured by hue, saturation
  // and intensity name parameters 12 to 14 so ("hue 12 <- ...") and end
  // with the line "fish colours: hue/saturation/intensity".
  static std::vector<std::string> KeyLines(Settings* set);
  // The same; with display scaling, each line also says which of the data's
  // own values the parameter's 0 and 1 stand for: "red 12 <- 3 alcohol: 11.03 to 14.83".
  static std::vector<std::string> KeyLines(Settings* set, const DisplayScaling* scaling);

  // What the overlay holds now, for the program's tests and tools.
  const std::vector<std::string>& GetKeyLines() const { return keyLines; }
  // The quantity's name; empty when no terrain is shown.
  const std::string& GetBarTitle() const { return barTitle; }
  // The bar's colours over the quantity's range in the data's own values.
  vtkLookupTable* GetBarTable() const;
  vtkScalarBarActor* GetColourBar() const;
  vtkTextActor* GetKey() const;
  vtkRenderer* GetOverlay() const;
  // The orientation marks' texts: "(0, 0)", "column <last>", "row <last>".
  std::vector<std::string> GetMarkTexts() const;
  // World positions the marks stand at (three points, x y z each).
  std::vector<double> GetMarkPositions() const;

private:
  void BuildBarTable(Grid* grid, vtkActor* terrain);
  void ApplyVisibility();

  bool visible = true;
  bool barShown = false;
  // A categorical bar, which lays out its own title beside its annotations.
  bool indexedBar = false;
  bool marksShown = false;
  std::vector<std::string> keyLines;
  std::string barTitle;
  vtkSmartPointer<vtkRenderer> overlay;
  vtkRenderer* scene = nullptr;
  vtkSmartPointer<vtkTextActor> key;
  vtkSmartPointer<vtkScalarBarActor> bar;
  // Above the bar; the bar's own title would share the labels' side.
  vtkSmartPointer<vtkTextActor> title;
  vtkSmartPointer<vtkLookupTable> barTable;
  vtkSmartPointer<vtkTextActor> marks[3];
};

#endif
