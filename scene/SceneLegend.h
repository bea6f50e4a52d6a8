#ifndef SHOALMARK_SCENE_SCENELEGEND_H
#define SHOALMARK_SCENE_SCENELEGEND_H

#include <array>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

class DisplayScaling;
class Grid;
class Settings;
class vtkActor;
class vtkActor2D;
class vtkPolyData;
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
// Fish coloured by their labels add one entry per label at the top right:
// its swatch, its text and its fish in the scene ("Grignolino 71").
//
// Its texts are sized in points, so a window rendered at a higher DPI (as
// when the view is saved magnified) draws them larger and sharp. Before each
// frame the legend lays itself out for the window's size (Arrange): the key,
// the labels and the bar never overlap (texts shrink where they would), and
// a corner mark that would meet one of them or another mark is left out.
// The views the camera places keep the map clear of the boxes Arrange
// returns.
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
  // Fish coloured by label: per text its swatch and `counts` fish, and
  // `without` tuples' fish that carry no label and `prototypes` fish of the
  // nodes' prototypes (both grey, each on a line of its own). After Refresh.
  void SetFishLabels(const std::vector<std::string>& texts, const std::vector<long long>& counts,
                     long long without, long long prototypes = 0);
  // Lines on how map and data met (SceneContents::fitNotes: "data
  // standardized as the map was trained", "winners from the first 13 of 30
  // components", ...) as the key's last lines. After Refresh.
  void AddNotes(const std::vector<std::string>& notes);
  // An empty legend: nothing is shown until the next Refresh.
  void Clear();

  // A rectangle of the view in pixels, from the lower left corner.
  struct Box
  {
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Empty() const { return x1 < x0 || y1 < y0; }
    bool Meets(const Box& other) const;
  };
  // Lays the legend out for the window's size and returns the boxes the
  // shown key, labels and colour bar (with its title) take.
  std::vector<Box> Arrange();
  // The largest corner mark's width and height in pixels as of the last
  // Arrange: the room the map leaves around it.
  double GetMarkWidth() const { return markSize[0]; }
  double GetMarkHeight() const { return markSize[1]; }
  // The boxes of the marks shown, as of the last Arrange.
  const std::vector<Box>& GetMarkBoxes() const { return markBoxes; }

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
  // The label entries, "<text> <fish>", in the labels' order.
  const std::vector<std::string>& GetLabelLines() const { return labelLines; }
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
  // Indexed bars: the nodes without a value as a last category of their own.
  void AddNoTuplesSwatch();
  void ApplyVisibility();

  bool visible = true;
  bool barShown = false;
  // A categorical bar, which lays out its own title beside its annotations.
  bool indexedBar = false;
  bool marksShown = false;
  std::vector<std::string> keyLines;
  std::vector<std::string> labelLines;
  std::vector<vtkSmartPointer<vtkTextActor>> labelTexts;
  std::vector<std::array<double, 3>> labelColours;
  vtkSmartPointer<vtkActor2D> swatches;
  vtkSmartPointer<vtkPolyData> swatchShapes;
  // Where the marks stand: just outside the map's corner cells, and the map's centre.
  double markAnchor[3][3] = {};
  double mapCentre[3] = {0, 0, 0};
  double markSize[2] = {0, 0};
  std::vector<Box> markBoxes;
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
