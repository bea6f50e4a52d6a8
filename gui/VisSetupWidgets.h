#ifndef SHOALMARK_GUI_VISSETUPWIDGETS_H
#define SHOALMARK_GUI_VISSETUPWIDGETS_H

class GuiMapping;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPixmap;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;
class QWidget;

// The widgets of the "Mapping" page and their layout: the glyph type,
// visualisation type and data set boxes, the description picture beside the
// mapping editor, the terrain mode and colours, the scene parameters and the
// buttons. GuiVisSetup builds them once and brings them into line with its
// records; the widgets are children of the page.
struct VisSetupWidgets
{
  VisSetupWidgets() = default;
  ~VisSetupWidgets();
  VisSetupWidgets(const VisSetupWidgets&) = delete;
  VisSetupWidgets& operator=(const VisSetupWidgets&) = delete;

  // Creates every widget on `page`, in the page's layout, with the data set
  // boxes, their labels and the scene parameters hidden.
  void Build(QWidget* page);

  // The value beside each slider, in the data's terms.
  void ShowSliderValues();
  // Tool tips that say what each control changes in the picture (on the
  // sliders' captions too).
  void DescribeControls();

  // The fish size slider's scale: quarter powers of two from 0.25 through 1 to 4.
  static float FishSizeFactor(int position);
  static int FishSizePosition(float factor);

  // The display scaling box's last state, which new records start from.
  static bool LastDisplayScaling();
  static void RememberDisplayScaling(bool on);

  QButtonGroup* gridTypes = nullptr;

  QVBoxLayout* main = nullptr;
  QHBoxLayout* header = nullptr;
  QVBoxLayout* titles = nullptr;
  QVBoxLayout* combos = nullptr;
  QLabel* glyphlabel = nullptr;
  QLabel* vistypelabel = nullptr;
  QLabel* dslabel = nullptr;
  QLabel* somlabel = nullptr;
  QLabel* extraDataLabel = nullptr;
  QLabel* clusterLabel = nullptr;
  QComboBox* glyphtype = nullptr;
  QComboBox* vistype = nullptr;
  QComboBox* dscombo = nullptr;
  QComboBox* somcombo = nullptr;
  QComboBox* extraDscombo = nullptr;
  QComboBox* clusterCombo = nullptr;
  // "From the mapping", or "By <labels set>" for each labels set of the data.
  QLabel* fishColourLabel = nullptr;
  QComboBox* fishColour = nullptr;
  QGroupBox* infogroup = nullptr;
  QLabel* pixlabel = nullptr;
  QGroupBox* addgroup = nullptr;
  QFrame* addframe = nullptr;
  QGridLayout* addlay = nullptr;
  QLabel* heightlab = nullptr;
  QLabel* distlab = nullptr;
  QLabel* umatlab = nullptr;
  QSlider* heightline = nullptr;
  QSlider* distline = nullptr;
  QSlider* umatline = nullptr;
  QSlider* detail = nullptr;
  QHBoxLayout* buttons = nullptr;
  QPushButton* save = nullptr;
  QPushButton* load = nullptr;
  QPushButton* autoMapping = nullptr;
  QPushButton* render = nullptr;
  GuiMapping* mappingwidget = nullptr;
  QPixmap* infoimg = nullptr;

  QButtonGroup* gridTypeButtons = nullptr;
  // The terrain mode that asks for its component when clicked.
  QRadioButton* componentPlane = nullptr;
  QLabel* heightValue = nullptr;
  QLabel* distValue = nullptr;
  QLabel* umatValue = nullptr;
  QLabel* detailValue = nullptr;
  QSlider* fishSize = nullptr;
  QLabel* fishSizeValue = nullptr;
  QSpinBox* fishBudget = nullptr;
  QComboBox* terrainColours = nullptr;
  QCheckBox* displayScaling = nullptr;
  // Above everything while no SOM is loaded: where to get one.
  QLabel* noSomHint = nullptr;
  // The record's colour model: hue, saturation and intensity when checked.
  QCheckBox* hsi = nullptr;
  // The terrains of the scene's data: majority label, hits, node error.
  QRadioButton* labelsTerrain = nullptr;
  QRadioButton* hitsTerrain = nullptr;
  QRadioButton* nodeErrorTerrain = nullptr;
  QCheckBox* groupBoundaries = nullptr;
};

#endif
