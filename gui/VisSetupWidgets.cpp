/*
 * Builds the controls with which a fish scene is set up, from top to bottom: a hint, the choice of
 * types and data sets, the description picture beside the mapping editor, the terrain mode, the
 * scene parameters and the buttons. Build makes them all and ends by filling in the tool tips; it
 * connects no signals, so ShowSliderValues has to be called again whenever a slider has moved. Two
 * pairs of helpers work without widgets: one keeps the display scaling choice in the user's
 * settings, the other converts between fish size factors and slider positions.
 */
#include "gui/VisSetupWidgets.h"

#include "glyph/Fish.h"
#include "glyph/GlyphWrapper.h"
#include "gui/GuiMapping.h"
#include "state/Settings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iostream>

namespace {
// The range is set before the value, because a slider clamps to the limits it has: with the
// default 0 to 99, a start at -1 would end up as 0.
QSlider* makeSlider(QWidget* parent, const char* name, int min, int max, int value)
{
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(QString::fromUtf8(name));
  s->setRange(min, max);
  // A click beside the handle moves by one step instead of the default ten.
  s->setPageStep(1);
  s->setValue(value);
  return s;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* caption)
{
  auto* l = new QLabel(QString::fromUtf8(caption), parent);
  l->setObjectName(QString::fromUtf8(name));
  return l;
}

// The display scaling box's last state, which new records start from.
const char* const kDisplayScalingKey = "mapping/displayScaling";

// The fish size slider runs in quarter powers of two, from 0.25 (-8) through
// 1 (0) to 4 (8), so that each step scales the fish by the same ratio.
const int kFishSizeSteps = 8;
} // namespace

// The pixmap is no QObject and has no parent to delete it. The widgets go with the page they were
// created on.
VisSetupWidgets::~VisSetupWidgets()
{
  delete infoimg;
}

// False until a choice has been remembered. Build uses the result as the first state of the
// display scaling box.
bool VisSetupWidgets::LastDisplayScaling()
{
  return QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
      .value(QString::fromLatin1(kDisplayScalingKey), false)
      .toBool();
}

// Organisation, application and key must match those in LastDisplayScaling, or the stored choice
// is not found again.
void VisSetupWidgets::RememberDisplayScaling(bool on)
{
  QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
      .setValue(QString::fromLatin1(kDisplayScalingKey), on);
}

// Each step multiplies by the fourth root of 2, about 1.19: position 4 gives 2, position -8 gives
// 0.25. The divisor is a float on purpose; integer division would make positions 1 to 3 all give
// 1.
float VisSetupWidgets::FishSizeFactor(int position)
{
  return std::pow(2.0f, position / 4.0f);
}

int VisSetupWidgets::FishSizePosition(float factor)
{
  // Written as a negated comparison so that NaN is caught along with zero and negative factors;
  // these and infinity fall back to position 0, the normal size.
  if (!(factor > 0.0f) || !std::isfinite(factor))
    return 0;
  const long steps = std::lround(4.0f * std::log2(factor));
  // Factors outside 0.25 to 4 end at the nearest end of the slider: 10 would be step 13 and
  // becomes 8. Clamping comes before the cast, so the value fits an int.
  return static_cast<int>(std::min<long>(kFishSizeSteps, std::max<long>(-kFishSizeSteps, steps)));
}

// Expects a page without a layout, since the main layout installs itself on it. The order in which
// groups are added to that layout is their order on the screen.
void VisSetupWidgets::Build(QWidget* page)
{
  main = new QVBoxLayout(page);
  main->setObjectName(QStringLiteral("main vis setup layout"));
  main->setContentsMargins(1, 1, 1, 1);
  main->setSpacing(2);

  noSomHint = makeLabel(page, "mapping hint",
                        "No SOM is loaded yet: the fish stand over a SOM's nodes. Add one on the "
                        "Data sets page (File, Add data set...), or open a session (File, Open "
                        "session...).");
  noSomHint->setWordWrap(true);
  noSomHint->setMargin(6);
  main->addWidget(noSomHint);

  // Header: labels at the left, their combo boxes level with them at the right.
  header = new QHBoxLayout;
  header->setObjectName(QStringLiteral("header vis setup layout"));
  titles = new QVBoxLayout;
  titles->setObjectName(QStringLiteral("titles vis setup layout"));
  // Titles and combos are two independent columns, not a grid. Their rows stay level only while
  // both use the same spacing and the same row heights.
  titles->setSpacing(2);
  combos = new QVBoxLayout;
  combos->setObjectName(QStringLiteral("combos vis setup layout"));
  combos->setSpacing(2);
  header->addLayout(titles);
  // The stretch factor gives all spare width to the combo boxes.
  header->addLayout(combos, 1);
  main->addLayout(header);

  glyphlabel = makeLabel(page, "glyphlabel", "Glyph Type:");
  vistypelabel = makeLabel(page, "vistypelabel", "Visualization Type:");
  dslabel = makeLabel(page, "dslabel", "Data set:");
  somlabel = makeLabel(page, "somlabel", "SOM prototype data set:");
  extraDataLabel = makeLabel(page, "Extra Data", "Extra Data used for Mapping:");
  clusterLabel = makeLabel(page, "clusterLabel", "Cluster Data used for Ground Coloring:");
  fishColourLabel = makeLabel(page, "fish colour label", "Fish colour:");

  auto makeCombo = [page](const char* name) {
    auto* c = new QComboBox(page);
    c->setObjectName(QString::fromUtf8(name));
    c->setEditable(false);
    return c;
  };
  // The entry has to be there before the description file is looked up further down: the first
  // item added becomes the current one, index 0, whereas an empty box would report -1.
  glyphtype = makeCombo("glyph type combo box");
  glyphtype->addItem(QStringLiteral("Fish"));
  vistype = makeCombo("vis type combo box");
  vistype->addItem(QStringLiteral("single glyphs on SOM nodes"));
  vistype->addItem(QStringLiteral("data above SOM"));
  vistype->addItem(QStringLiteral("data above SOM with extra Data for mapping"));
  vistype->setCurrentIndex(0);
  // This box and the four after it get no entries in Build; they are created empty.
  dscombo = makeCombo("dscombo");
  somcombo = makeCombo("somcombo");
  extraDscombo = makeCombo("extraDscombo");
  clusterCombo = makeCombo("clusterCombo");
  fishColour = makeCombo("fish colour combo box");
  fishColour->setToolTip(QStringLiteral(
      "From the mapping: the fish's colour parameters (12 to 14) as mapped.\n"
      "By a labels set: each fish in the colour of its tuple's label, the same colour for the\n"
      "same label everywhere; the legend lists the labels with their fish."));

  // Labels and boxes are paired by position. A further row needs an entry in both arrays at the
  // same place, and the loop's count of 7 raised.
  QLabel* labels[] = {glyphlabel,     vistypelabel, dslabel,        somlabel,
                      extraDataLabel, clusterLabel, fishColourLabel};
  QComboBox* boxes[] = {glyphtype,    vistype,      dscombo,   somcombo,
                        extraDscombo, clusterCombo, fishColour};
  for (int i = 0; i < 7; ++i) {
    // Same height as the combo box, so that each label stands level with its box.
    labels[i]->setFixedHeight(boxes[i]->sizeHint().height());
    titles->addWidget(labels[i]);
    combos->addWidget(boxes[i]);
  }
  // Only the glyph type and the visualization type start out visible. A label and its box must be
  // shown and hidden together; with one of them alone in its column, the rows below would no
  // longer line up.
  for (QWidget* w : std::initializer_list<QWidget*>{dslabel, somlabel, extraDataLabel, clusterLabel,
                                                    dscombo, somcombo, extraDscombo, clusterCombo,
                                                    fishColourLabel, fishColour})
    w->hide();

  // 1. The description picture and the mapping editor.
  infogroup = new QGroupBox(page);
  auto* infoLayout = new QHBoxLayout(infogroup);
  infoLayout->setContentsMargins(4, 2, 4, 2);
  pixlabel = new QLabel(infogroup);
  pixlabel->setObjectName(QStringLiteral("pixlabel"));
  pixlabel->setMinimumSize(450, 340);
  pixlabel->setAlignment(Qt::AlignCenter);
  // The name is taken relative to the current directory first. An empty name leaves the path
  // pointing at the directory itself, which loads as a null pixmap, and the fallback below is then
  // skipped.
  const QString descFile = QString::fromStdString(GlyphWrapper::GetDescFile(glyphtype->currentIndex()));
  const QString picture = QDir::currentPath() + QStringLiteral("/") + descFile;
  std::cout << picture.toStdString() << std::endl;
  infoimg = new QPixmap(picture);
  // Started elsewhere (a data file named on the command line, a desktop
  // launcher), the program shows the copy it carries with its help texts.
  if (infoimg->isNull() && !descFile.isEmpty())
    infoimg->load(QStringLiteral(":/help/examples/") + descFile);
  // Without a picture from either place the label stays blank but keeps its minimum size, so the
  // mapping editor does not shift.
  if (!infoimg->isNull())
    pixlabel->setPixmap(*infoimg);
  infoLayout->addWidget(pixlabel);
  // The number of parameters is asked for FISH directly and not for the entry selected in the
  // glyph box, which has no other.
  mappingwidget =
      new GuiMapping(GlyphWrapper::GetNumberOfParameters(FISH), 0, true, infogroup, "mapwidget");
  infoLayout->addWidget(mappingwidget);
  main->addWidget(infogroup);

  // 2. The terrain mode.
  auto* gridTypeBox = new QGroupBox(page);
  gridTypeBox->setObjectName(QStringLiteral("gridtypeGroup"));
  auto* gridTypeLayout = new QGridLayout(gridTypeBox);
  gridTypeLayout->setContentsMargins(6, 2, 6, 2);
  auto* gridTypeGroup = new QButtonGroup(gridTypeBox);
  // Kept in a member because DescribeControls finds the first three buttons through the group.
  gridTypes = gridTypeGroup;
  gridTypeGroup->setObjectName(QStringLiteral("gridtypeGroup"));
  gridTypeGroup->setExclusive(true);
  auto* gridTypeUmat = new QRadioButton(QStringLiteral("Umat"), gridTypeBox);
  gridTypeUmat->setObjectName(QStringLiteral("Umat"));
  auto* gridTypeComponentPlane = new QRadioButton(QStringLiteral("ComponentPlane"), gridTypeBox);
  gridTypeComponentPlane->setObjectName(QStringLiteral("ComponentPlane"));
  auto* gridTypeCluster = new QRadioButton(QStringLiteral("Cluster"), gridTypeBox);
  gridTypeCluster->setObjectName(QStringLiteral("ClusterPlane"));
  // The ids tell the terrain modes apart, and DescribeControls relies on 0, 1 and 2 being these
  // three in this order. The other modes follow as 3 to 5 and carry their own tool tips from here.
  gridTypeGroup->addButton(gridTypeUmat, 0);
  gridTypeGroup->addButton(gridTypeComponentPlane, 1);
  gridTypeGroup->addButton(gridTypeCluster, 2);
  gridTypeLayout->addWidget(gridTypeUmat, 0, 0);
  gridTypeLayout->addWidget(gridTypeComponentPlane, 0, 1);
  gridTypeLayout->addWidget(gridTypeCluster, 0, 2);
  labelsTerrain = new QRadioButton(QStringLiteral("Labels (majority per node)"), gridTypeBox);
  labelsTerrain->setObjectName(QStringLiteral("LabelsTerrain"));
  labelsTerrain->setToolTip(QStringLiteral(
      "Each node in the colour of the label most of its tuples carry (a tie: the label first in\n"
      "order of appearance, marked mixed in the pick panel); a node without tuples grey.\n"
      "Needs a labels set of the data (Fish colour)."));
  hitsTerrain = new QRadioButton(QStringLiteral("Hits"), gridTypeBox);
  hitsTerrain->setObjectName(QStringLiteral("HitsTerrain"));
  hitsTerrain->setToolTip(
      QStringLiteral("Each node coloured by the tuples of the data it wins; a node without grey."));
  nodeErrorTerrain = new QRadioButton(QStringLiteral("Node error"), gridTypeBox);
  nodeErrorTerrain->setObjectName(QStringLiteral("NodeErrorTerrain"));
  nodeErrorTerrain->setToolTip(QStringLiteral(
      "Each node coloured by the mean distance of its tuples to its prototype; a node without\n"
      "tuples grey."));
  // One group for both rows of buttons, so that choosing a mode in one row releases the mode
  // chosen in the other.
  gridTypeGroup->addButton(labelsTerrain, 3);
  gridTypeGroup->addButton(hitsTerrain, 4);
  gridTypeGroup->addButton(nodeErrorTerrain, 5);
  gridTypeLayout->addWidget(labelsTerrain, 1, 0);
  gridTypeLayout->addWidget(hitsTerrain, 1, 1);
  gridTypeLayout->addWidget(nodeErrorTerrain, 1, 2);
  groupBoundaries = new QCheckBox(QStringLiteral("Show group boundaries"), gridTypeBox);
  groupBoundaries->setObjectName(QStringLiteral("group boundaries check box"));
  groupBoundaries->setChecked(true);
  groupBoundaries->setToolTip(QStringLiteral(
      "Lines on the terrain between neighbouring nodes of different clusters or labels\n"
      "(Cluster and Labels terrains), along the hexagons' edges on hexagonal maps."));
  // The same object as gridTypes, under a second member; the terrain box owns it and deletes it.
  gridTypeButtons = gridTypeGroup;
  componentPlane = gridTypeComponentPlane;
  // The terrain's colours, kept per record like the terrain mode.
  auto* colourLabel = makeLabel(gridTypeBox, "terrain colours label", "Terrain colours:");
  terrainColours = new QComboBox(gridTypeBox);
  terrainColours->setObjectName(QStringLiteral("terrain colours combo box"));
  terrainColours->setEditable(false);
  terrainColours->addItem(QStringLiteral("Hue ramp"));
  terrainColours->addItem(QStringLiteral("Viridis"));
  terrainColours->addItem(QStringLiteral("Categorical (clusters)"));
  terrainColours->setToolTip(QStringLiteral(
      "Hue ramp: cyan to blue. Viridis: dark purple to yellow, even steps of lightness.\n"
      "Categorical: one flat colour per cluster; for the Cluster terrain only."));
  gridTypeLayout->addWidget(colourLabel, 2, 0);
  gridTypeLayout->addWidget(terrainColours, 2, 1);
  gridTypeLayout->addWidget(groupBoundaries, 2, 2);
  main->addWidget(gridTypeBox);

  // 3. The scene parameters. Rows and columns count from 1; row 0 and column 0 stay empty.
  addgroup = new QGroupBox(page);
  auto* addgroupLayout = new QVBoxLayout(addgroup);
  addgroupLayout->setContentsMargins(6, 2, 6, 2);
  addframe = new QFrame(addgroup);
  addframe->setObjectName(QStringLiteral("addframe"));
  addframe->setFrameStyle(QFrame::NoFrame);
  addgroupLayout->addWidget(addframe);
  addlay = new QGridLayout(addframe);
  addlay->setObjectName(QStringLiteral("addlay"));
  addlay->setContentsMargins(0, 0, 0, 0);
  addlay->setVerticalSpacing(0);
  // The blank labels hold column 2 open as a gap between captions and sliders. Three rows with
  // them are enough, since a column has the same width in every row.
  const QString blanks(20, QLatin1Char(' '));
  heightlab = makeLabel(addframe, "heightlab", "Height of nodes above SOM: ");
  distlab = makeLabel(addframe, "distlab", "Distance between nodes (leftmost for automatic): ");
  umatlab = makeLabel(addframe, "umatlab", "Distance from highest to lowest grid point: ");
  QLabel* detaillab = makeLabel(addframe, "detaillab", "Level of Detail:");
  QLabel* fakelab1 = new QLabel(blanks, addframe);
  fakelab1->setObjectName(QStringLiteral("fakelab1"));
  QLabel* fakelab2 = new QLabel(blanks, addframe);
  fakelab2->setObjectName(QStringLiteral("fakelab2"));
  QLabel* fakelab3 = new QLabel(blanks, addframe);
  fakelab3->setObjectName(QStringLiteral("fakelab2"));
  heightline = makeSlider(addframe, "heightline", 5, 100, 5);
  // The lowest position, -1, is not a distance but the automatic choice; ShowSliderValues tells
  // the two apart by the sign. Distances proper begin at 0.
  distline = makeSlider(addframe, "distline", -1, 100, -1);
  umatline = makeSlider(addframe, "umatline", 5, 100, 5);
  // Starts at the level the fish are drawn with at present instead of a fixed number, so that the
  // slider agrees with Fish from the beginning.
  detail = makeSlider(addframe, "slidmin", 0, 4, Fish::GetLevelOfDetail());
  addlay->addWidget(heightlab, 1, 1);
  addlay->addWidget(fakelab1, 1, 2);
  addlay->addWidget(heightline, 1, 3);
  addlay->addWidget(distlab, 2, 1);
  addlay->addWidget(fakelab2, 2, 2);
  addlay->addWidget(distline, 2, 3);
  addlay->addWidget(umatlab, 3, 1);
  addlay->addWidget(fakelab3, 3, 2);
  addlay->addWidget(umatline, 3, 3);
  addlay->addWidget(detaillab, 4, 1);
  addlay->addWidget(detail, 4, 3);
  // Only the slider column grows with the window; captions and values keep their widths.
  addlay->setColumnStretch(3, 1);
  // Beside each slider its value; and the fish size, which scales every fish
  // of the next render but leaves the node distance alone.
  QLabel* fishSizeLab =
      makeLabel(addframe, "fishsizelab", "Size of every fish in the next render: ");
  // The range is symmetric, so the middle position 0 stands for the unchanged size.
  fishSize = makeSlider(addframe, "fish size slider", -kFishSizeSteps, kFishSizeSteps, 0);
  fishSize->setToolTip(QStringLiteral(
      "Draws every fish from 0.25 to 4 times its size; the nodes stay where they are."));
  addlay->addWidget(fishSizeLab, 5, 1);
  addlay->addWidget(fishSize, 5, 3);
  // Scenes of more tuples ask before they are built: all of them, or a sample.
  QLabel* budgetLab =
      makeLabel(addframe, "fishbudgetlab", "Fish budget (larger scenes ask first): ");
  fishBudget = new QSpinBox(addframe);
  fishBudget->setObjectName(QStringLiteral("fish budget spin box"));
  // Set before the value, because a spin box starts with the limits 0 to 99 and would cut the
  // default budget down to 99.
  fishBudget->setRange(1000, 10000000);
  fishBudget->setSingleStep(1000);
  fishBudget->setValue(static_cast<int>(Settings::defaultFishBudget));
  fishBudget->setToolTip(QStringLiteral(
      "A scene of more data tuples than this asks first: draw them all, or a sample of this many\n"
      "in which every node keeps its share of the tuples it wins, and at least one."));
  addlay->addWidget(budgetLab, 6, 1);
  // Aligned left, the box keeps its natural width instead of filling the slider column.
  addlay->addWidget(fishBudget, 6, 3, Qt::AlignLeft);
  // These labels start empty and get their texts from ShowSliderValues at the end of this group.
  heightValue = makeLabel(addframe, "height value label", "");
  distValue = makeLabel(addframe, "distance value label", "");
  umatValue = makeLabel(addframe, "relief value label", "");
  detailValue = makeLabel(addframe, "detail value label", "");
  fishSizeValue = makeLabel(addframe, "fish size value label", "");
  // The list below must follow the order of the sliders' rows: the counter puts heightValue in row
  // 1 and fishSizeValue in row 5. The budget in row 6 shows its own number and needs no label.
  int row = 1;
  for (QLabel* value : {heightValue, distValue, umatValue, detailValue, fishSizeValue}) {
    // Wide enough for the longest text, so that the sliders keep their length.
    value->setMinimumWidth(
        value->fontMetrics().horizontalAdvance(QStringLiteral("Node distance: automatic")) + 8);
    addlay->addWidget(value, row++, 4);
  }
  // Data in the units the map was trained in, shown without normalising them.
  displayScaling = new QCheckBox(QStringLiteral("Scale mapped values to [0, 1]"), addframe);
  displayScaling->setObjectName(QStringLiteral("display scaling"));
  displayScaling->setToolTip(QStringLiteral(
      "Winning nodes are found on the values as loaded; each mapped component is scaled to [0, 1]\n"
      "by its minimum and maximum over the data sets of the scene, for the fish only."));
  // Set from the remembered state, which is unchecked for a user who has never made the choice.
  displayScaling->setChecked(LastDisplayScaling());
  // Spans columns 1 to 4, so that the long caption does not widen the caption column and squeeze
  // the sliders.
  addlay->addWidget(displayScaling, 7, 1, 1, 4);
  hsi = new QCheckBox(QStringLiteral("Colour fish by hue, saturation and intensity"), addframe);
  hsi->setObjectName(QStringLiteral("hsi check box"));
  hsi->setToolTip(QStringLiteral(
      "Parameters 12, 13 and 14 colour the fish as hue, saturation and intensity instead of\n"
      "red, green and blue; the eyes then take the body's colour. Kept in the settings file."));
  addlay->addWidget(hsi, 8, 1, 1, 4);
  // Possible only now, as it reads all five sliders and writes all five value labels without
  // checking for null.
  ShowSliderValues();
  // The whole group is hidden until it is shown from outside Build; its sliders already hold valid
  // values by then.
  addgroup->hide();
  main->addWidget(addgroup);

  // 4. The buttons.
  buttons = new QHBoxLayout;
  buttons->setObjectName(QStringLiteral("vis buttons"));
  buttons->setSpacing(4);
  auto makeButton = [page](const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption), page);
    b->setObjectName(QString::fromUtf8(name));
    return b;
  };
  save = makeButton("Save settings", "save button");
  load = makeButton("Load settings", "load button");
  autoMapping = makeButton("Automatic Mapping", "automatic button");
  render = makeButton("Render glyphs", "render button");
  // Disabled from the start, because a scene needs a SOM and the box for it is still empty.
  render->setEnabled(false);
  buttons->addWidget(save);
  buttons->addWidget(load);
  // Two equal stretches, here and after the automatic mapping button, keep that button between the
  // settings buttons at the left and the render button at the right.
  buttons->addStretch(1);
  buttons->addWidget(autoMapping);
  buttons->addStretch(1);
  buttons->addWidget(render);
  main->addLayout(buttons);
  // Takes up spare height below the buttons, so that the groups stay together at the top when the
  // page is taller than they are.
  main->addStretch(1);
  DescribeControls();
}

// Gives each caption and its control the same tool tip, so that pointing at either explains the
// choice. Controls whose tool tip was set in Build are left out here; naming one in both places
// would replace the earlier text.
void VisSetupWidgets::DescribeControls()
{
  // Null widgets are skipped, so a control that was not created does no harm here.
  auto tell = [](std::initializer_list<QWidget*> widgets, const char* text) {
    for (QWidget* w : widgets)
      if (w)
        w->setToolTip(QString::fromUtf8(text));
  };
  tell({glyphlabel, glyphtype}, "The glyph drawn for every node or tuple: a fish.");
  tell({vistypelabel, vistype},
       "What the fish stand for. single glyphs on SOM nodes: one fish per node, showing its\n"
       "prototype. data above SOM: one fish per data tuple, over the node that wins it.\n"
       "with extra Data for mapping: the same places, the fish showing another data set's\n"
       "values, tuple by tuple.");
  tell({dslabel, dscombo},
       "The DATA set whose tuples become fish, each over the node that wins it (its nearest\n"
       "prototype).");
  tell({somlabel, somcombo},
       "The map (SOM) the terrain is made from; the fish stand over its nodes.");
  tell({extraDataLabel, extraDscombo},
       "The DATA set whose values shape and colour the fish, tuple by tuple, while the data\n"
       "set above decides where they stand.");
  tell({clusterLabel, clusterCombo},
       "A CLUSTER set with one value per node that colours the Cluster terrain (empty: none).");
  if (gridTypes) {
    const char* const terrains[] = {
        "The terrain shows the U-matrix: the mean distance from each node to its neighbours.\n"
        "Valleys are groups of similar nodes, ridges the borders between them.",
        "The terrain shows one component's value at every node (a click asks which).",
        "The terrain shows the cluster set's value at every node, one colour per cluster."};
    // Stops at id 2, matching the three texts above; a text added to the array needs this bound
    // raised too.
    for (int id = 0; id < 3; ++id)
      if (QAbstractButton* b = gridTypes->button(id))
        b->setToolTip(QString::fromUtf8(terrains[id]));
  }
  tell({heightlab, heightline}, "How high the fish float above the terrain.");
  tell({distlab, distline},
       "The space between neighbouring nodes, and so between the clouds of fish; leftmost: chosen\n"
       "from the size of the clouds.");
  tell({umatlab, umatline},
       "How far the terrain's highest point rises above its lowest (the relief).");
  // Only the slider is described: its caption is a local variable of Build and cannot be reached
  // from here.
  tell({detail},
       "How smooth each fish's surface is: higher levels look rounder and take longer to draw.");
  tell({save},
       "Writes the mapping and the scene parameters of this choice of data sets to a settings\n"
       "file (26 lines).");
  tell({load},
       "Reads a settings file: the mapping and scene parameters for the data sets it names.");
  tell({autoMapping},
       "Maps the components of largest variance to the parameters that show most: the colour,\n"
       "the fins and the outline.");
  tell({render},
       "Builds the scene with these choices and shows it on the Visualization page. It needs a\n"
       "SOM, and a DATA set for the types above a SOM: add them on the Data sets page.");
}

// Writes the present slider values into the labels beside them. It changes no slider, so it can be
// called from a slider's own change signal without setting off another.
void VisSetupWidgets::ShowSliderValues()
{
  heightValue->setText(QStringLiteral("Height over SOM: %1").arg(heightline->value()));
  // Only -1 can be negative here, given the slider's range; 0 is shown as a number.
  distValue->setText(distline->value() < 0
                         ? QStringLiteral("Node distance: automatic")
                         : QStringLiteral("Node distance: %1").arg(distline->value()));
  umatValue->setText(QStringLiteral("Relief: %1").arg(umatline->value()));
  detailValue->setText(QStringLiteral("Level of detail: %1").arg(detail->value()));
  // The factor is shown instead of the position, with two significant digits: position 1 reads
  // 1.2, position -8 reads 0.25 and position 0 simply 1.
  fishSizeValue->setText(QStringLiteral("Fish size: \u00d7%1")
                             .arg(QString::number(FishSizeFactor(fishSize->value()), 'g', 2)));
}
