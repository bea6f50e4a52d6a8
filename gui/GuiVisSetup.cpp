#include "gui/GuiVisSetup.h"

#include "data/ComponentNames.h"
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "scene/CountText.h"
#include "glyph/Fish.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Renderer.h"
#include "state/Settings.h"
#include "state/SettingsRecord.h"
#include "gui/AutoMapping.h"
#include "gui/GuiMapping.h"
#include "gui/NameText.h"
#include "gui/RecentFolders.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <vtkFloatArray.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>

namespace
{
QString Count(long long n)
{
  return QString::fromStdString(CountText(n));
}

const char* const kNoDataset = "no dataset";

// The name the combo box's current entry stands for, as the store holds it.
std::string text(const QComboBox* combo)
{
  return NameText::FromData(combo->currentData());
}

// Makes the entry of that name current; false when the box does not list it.
bool choose(QComboBox* combo, const std::string& name)
{
  const int at = combo->findData(NameText::ToData(name));
  if (at < 0)
    return false;
  combo->setCurrentIndex(at);
  return true;
}

bool hasText(const QComboBox* combo)
{
  return !combo->currentText().isEmpty();
}

int components(const std::string& name)
{
  vtkFloatArray* a = DSContainer::GetMe()->GetDS(name);
  return a ? a->GetNumberOfComponents() : 0;
}

vtkIdType tuples(const std::string& name)
{
  vtkFloatArray* a = DSContainer::GetMe()->GetDS(name);
  return a ? a->GetNumberOfTuples() : 0;
}

QSlider* makeSlider(QWidget* parent, const char* name, int min, int max, int value)
{
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(QString::fromUtf8(name));
  s->setRange(min, max);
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

// Fish a render will build, as the renderer lays them out per visualisation type.
vtkIdType fishToBuild(Settings* rec)
{
  switch (rec->getVisType())
  {
    case 0:
      return tuples(rec->getSomDS());
    case 1:
      return tuples(rec->getDataset()) + tuples(rec->getSomDS());
    case 2:
      return tuples(rec->getDataset());
    default:
      return 0;
  }
}

const int kBusyFishCount = 1000;

// The display scaling box's last state, which new records start from.
const char* const kDisplayScalingKey = "mapping/displayScaling";

bool lastDisplayScaling()
{
  return QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
    .value(QString::fromLatin1(kDisplayScalingKey), false)
    .toBool();
}

// The fish size slider runs in quarter powers of two, from 0.25 (-8) through
// 1 (0) to 4 (8), so that each step scales the fish by the same ratio.
const int kFishSizeSteps = 8;

float fishSizeFactor(int position)
{
  return std::pow(2.0f, position / 4.0f);
}

int fishSizePosition(float factor)
{
  if (!(factor > 0.0f) || !std::isfinite(factor))
    return 0;
  const long steps = std::lround(4.0f * std::log2(factor));
  return static_cast<int>(std::min<long>(kFishSizeSteps, std::max<long>(-kFishSizeSteps, steps)));
}

// A record's value as a slider position: truncated toward zero and clamped to
// the slider's range. Clamping first keeps huge values or NaN from a settings
// file out of the integer conversion.
int sliderValue(float v, const QSlider* s)
{
  if (std::isnan(v))
    return s->minimum();
  const float clamped = std::min(std::max(v, static_cast<float>(s->minimum())),
    static_cast<float>(s->maximum()));
  return static_cast<int>(clamped);
}

// While a render of more than 1,000 fish runs: the busy cursor and a progress
// dialog counting the tuples assigned to nodes, then the fish built, with a
// Cancel button that stops the render (the old scene stays). Both go when
// the render ends, also by an exception.
class BusyRender
{
public:
  BusyRender(Renderer* r, vtkIdType fish, QWidget* parent) : renderer(r)
  {
    if (fish <= kBusyFishCount)
      return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int total = fish > 2147483647 ? 2147483647 : static_cast<int>(fish);
    progress.reset(new QProgressDialog(QString(), QStringLiteral("Cancel"), 0, total, parent));
    progress->setObjectName(QStringLiteral("render progress dialog"));
    progress->setWindowTitle(QStringLiteral("Rendering"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    // Stays up from the winner scan through the build, however the counts run.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->setValue(0);
    QProgressDialog* p = progress.get();
    QObject::connect(p, &QProgressDialog::canceled, p, [r]() { r->RequestStop(); });
    // The Cancel button's click arrives among the events handled here.
    auto report = [p](const char* what) {
      return [p, what](int done, int all) {
        p->setMaximum(std::max(all, 1));
        p->setValue(std::min(done, std::max(all, 1)));
        p->setLabelText(QStringLiteral("%1 of %2 %3")
                          .arg(Count(done), Count(all), QLatin1String(what)));
        QCoreApplication::processEvents();
      };
    };
    renderer->SetProgressCallback([scan = report("tuples assigned to nodes"),
                                   place = report("fish placed"), build = report("fish built")](
                                      RenderStage stage, int done, int all) {
      if (stage == RenderStage::Winners)
        scan(done, all);
      else if (stage == RenderStage::Clouds)
        place(done, all);
      else
        build(done, all);
    });
    p->setLabelText(QStringLiteral("0 of %1 fish built").arg(Count(total)));
    progress->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  ~BusyRender()
  {
    if (!progress)
      return;
    renderer->SetProgressCallback(nullptr);
    progress.reset();
    if (busy)
      QApplication::restoreOverrideCursor();
  }
  BusyRender(const BusyRender&) = delete;
  BusyRender& operator=(const BusyRender&) = delete;

  // Out of the way while the user is asked something.
  void Pause()
  {
    if (!progress || !busy)
      return;
    progress->hide();
    QApplication::restoreOverrideCursor();
    busy = false;
  }
  void Resume()
  {
    if (!progress || busy)
      return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busy = true;
    progress->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

private:
  Renderer* renderer;
  std::unique_ptr<QProgressDialog> progress;
  bool busy = true;
};

// A scene of more tuples than the record's fish budget: draw them all, a
// sample, or nothing. Cancel answers nothing.
enum class LargeSceneAnswer
{
  All,
  Sample,
  Cancel
};

LargeSceneAnswer askLargeScene(QWidget* parent, vtkIdType tuples, vtkIdType sampled,
                               long long budget)
{
  QMessageBox box(QMessageBox::Question, QStringLiteral("Large scene"),
                  QStringLiteral("This scene holds %1 tuples, more than the fish budget of %2.\n"
                                 "A sample keeps each node's share of the tuples it wins, and at "
                                 "least one fish for every node that wins any.\n"
                                 "Drawing every tuple may take long and make the view slow.")
                    .arg(Count(tuples), Count(budget)),
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("large scene question"));
  QPushButton* all =
    box.addButton(QStringLiteral("Draw all %1 tuples").arg(Count(tuples)), QMessageBox::AcceptRole);
  all->setObjectName(QStringLiteral("draw all button"));
  QPushButton* sample =
    box.addButton(QStringLiteral("Draw a sample of %1").arg(Count(sampled)), QMessageBox::AcceptRole);
  sample->setObjectName(QStringLiteral("draw sample button"));
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(sample);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == all)
    return LargeSceneAnswer::All;
  if (box.clickedButton() == sample)
    return LargeSceneAnswer::Sample;
  return LargeSceneAnswer::Cancel;
}
} // namespace

GuiVisSetup::GuiVisSetup(QWidget* parent, const char* name) : QWidget(parent)
{
  if (name)
    setObjectName(QString::fromUtf8(name));

  main = new QVBoxLayout(this);
  main->setObjectName(QStringLiteral("main vis setup layout"));
  main->setContentsMargins(1, 1, 1, 1);
  main->setSpacing(2);

  // Header: labels at the left, their combo boxes level with them at the right.
  header = new QHBoxLayout;
  header->setObjectName(QStringLiteral("header vis setup layout"));
  titles = new QVBoxLayout;
  titles->setObjectName(QStringLiteral("titles vis setup layout"));
  titles->setSpacing(2);
  combos = new QVBoxLayout;
  combos->setObjectName(QStringLiteral("combos vis setup layout"));
  combos->setSpacing(2);
  header->addLayout(titles);
  header->addLayout(combos, 1);
  main->addLayout(header);

  glyphlabel = makeLabel(this, "glyphlabel", "Glyph Type:");
  vistypelabel = makeLabel(this, "vistypelabel", "Visualization Type:");
  dslabel = makeLabel(this, "dslabel", "Data set:");
  somlabel = makeLabel(this, "somlabel", "SOM prototype data set:");
  extraDataLabel = makeLabel(this, "Extra Data", "Extra Data used for Mapping:");
  clusterLabel = makeLabel(this, "clusterLabel", "Cluster Data used for Ground Coloring:");

  auto makeCombo = [this](const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromUtf8(name));
    c->setEditable(false);
    return c;
  };
  glyphtype = makeCombo("glyph type combo box");
  glyphtype->addItem(QStringLiteral("Fish"));
  vistype = makeCombo("vis type combo box");
  vistype->addItem(QStringLiteral("single glyphs on SOM nodes"));
  vistype->addItem(QStringLiteral("data above SOM"));
  vistype->addItem(QStringLiteral("data above SOM with extra Data for mapping"));
  vistype->setCurrentIndex(0);
  dscombo = makeCombo("dscombo");
  somcombo = makeCombo("somcombo");
  extraDscombo = makeCombo("extraDscombo");
  clusterCombo = makeCombo("clusterCombo");

  QLabel* labels[] = { glyphlabel, vistypelabel, dslabel, somlabel, extraDataLabel, clusterLabel };
  QComboBox* boxes[] = { glyphtype, vistype, dscombo, somcombo, extraDscombo, clusterCombo };
  for (int i = 0; i < 6; ++i)
  {
    // Same height as the combo box, so that each label stands level with its box.
    labels[i]->setFixedHeight(boxes[i]->sizeHint().height());
    titles->addWidget(labels[i]);
    combos->addWidget(boxes[i]);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{ dslabel, somlabel, extraDataLabel,
         clusterLabel, dscombo, somcombo, extraDscombo, clusterCombo })
    w->hide();

  // 1. The description picture and the mapping editor.
  infogroup = new QGroupBox(this);
  auto* infoLayout = new QHBoxLayout(infogroup);
  infoLayout->setContentsMargins(4, 2, 4, 2);
  pixlabel = new QLabel(infogroup);
  pixlabel->setObjectName(QStringLiteral("pixlabel"));
  pixlabel->setMinimumSize(450, 340);
  pixlabel->setAlignment(Qt::AlignCenter);
  const QString picture = QDir::currentPath() + QStringLiteral("/") +
    QString::fromStdString(GlyphWrapper::GetDescFile(glyphtype->currentIndex()));
  std::cout << picture.toStdString() << std::endl;
  infoimg = new QPixmap(picture);
  if (!infoimg->isNull())
    pixlabel->setPixmap(*infoimg);
  infoLayout->addWidget(pixlabel);
  mappingwidget = new GuiMapping(GlyphWrapper::GetNumberOfParameters(FISH), 0, true, infogroup,
    "mapwidget");
  infoLayout->addWidget(mappingwidget);
  main->addWidget(infogroup);

  // 2. The terrain mode.
  auto* gridTypeBox = new QGroupBox(this);
  gridTypeBox->setObjectName(QStringLiteral("gridtypeGroup"));
  auto* gridTypeLayout = new QGridLayout(gridTypeBox);
  gridTypeLayout->setContentsMargins(6, 2, 6, 2);
  auto* gridTypeGroup = new QButtonGroup(gridTypeBox);
  gridTypes = gridTypeGroup;
  gridTypeGroup->setObjectName(QStringLiteral("gridtypeGroup"));
  gridTypeGroup->setExclusive(true);
  auto* gridTypeUmat = new QRadioButton(QStringLiteral("Umat"), gridTypeBox);
  gridTypeUmat->setObjectName(QStringLiteral("Umat"));
  auto* gridTypeComponentPlane = new QRadioButton(QStringLiteral("ComponentPlane"), gridTypeBox);
  gridTypeComponentPlane->setObjectName(QStringLiteral("ComponentPlane"));
  auto* gridTypeCluster = new QRadioButton(QStringLiteral("Cluster"), gridTypeBox);
  gridTypeCluster->setObjectName(QStringLiteral("ClusterPlane"));
  gridTypeGroup->addButton(gridTypeUmat, 0);
  gridTypeGroup->addButton(gridTypeComponentPlane, 1);
  gridTypeGroup->addButton(gridTypeCluster, 2);
  gridTypeLayout->addWidget(gridTypeUmat, 0, 0);
  gridTypeLayout->addWidget(gridTypeComponentPlane, 0, 1);
  gridTypeLayout->addWidget(gridTypeCluster, 0, 2);
  gridTypeButtons = gridTypeGroup;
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
  gridTypeLayout->addWidget(colourLabel, 1, 0);
  gridTypeLayout->addWidget(terrainColours, 1, 1, 1, 2);
  main->addWidget(gridTypeBox);

  // 3. The scene parameters. Rows and columns count from 1; row 0 and column 0 stay empty.
  addgroup = new QGroupBox(this);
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
  distline = makeSlider(addframe, "distline", -1, 100, -1);
  umatline = makeSlider(addframe, "umatline", 5, 100, 5);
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
  addlay->setColumnStretch(3, 1);
  // Beside each slider its value; and the fish size, which scales every fish
  // of the next render but leaves the node distance alone.
  QLabel* fishSizeLab = makeLabel(addframe, "fishsizelab", "Size of every fish in the next render: ");
  fishSize = makeSlider(addframe, "fish size slider", -kFishSizeSteps, kFishSizeSteps, 0);
  fishSize->setToolTip(QStringLiteral(
    "Draws every fish from 0.25 to 4 times its size; the nodes stay where they are."));
  addlay->addWidget(fishSizeLab, 5, 1);
  addlay->addWidget(fishSize, 5, 3);
  // Scenes of more tuples ask before they are built: all of them, or a sample.
  QLabel* budgetLab = makeLabel(addframe, "fishbudgetlab", "Fish budget (larger scenes ask first): ");
  fishBudget = new QSpinBox(addframe);
  fishBudget->setObjectName(QStringLiteral("fish budget spin box"));
  fishBudget->setRange(1000, 10000000);
  fishBudget->setSingleStep(1000);
  fishBudget->setValue(static_cast<int>(Settings::defaultFishBudget));
  fishBudget->setToolTip(QStringLiteral(
    "A scene of more data tuples than this asks first: draw them all, or a sample of this many\n"
    "in which every node keeps its share of the tuples it wins, and at least one."));
  addlay->addWidget(budgetLab, 6, 1);
  addlay->addWidget(fishBudget, 6, 3, Qt::AlignLeft);
  heightValue = makeLabel(addframe, "height value label", "");
  distValue = makeLabel(addframe, "distance value label", "");
  umatValue = makeLabel(addframe, "relief value label", "");
  detailValue = makeLabel(addframe, "detail value label", "");
  fishSizeValue = makeLabel(addframe, "fish size value label", "");
  int row = 1;
  for (QLabel* value : { heightValue, distValue, umatValue, detailValue, fishSizeValue })
  {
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
  displayScaling->setChecked(lastDisplayScaling());
  addlay->addWidget(displayScaling, 7, 1, 1, 4);
  ShowSliderValues();
  addgroup->hide();
  main->addWidget(addgroup);

  // 4. The buttons.
  buttons = new QHBoxLayout;
  buttons->setObjectName(QStringLiteral("vis buttons"));
  buttons->setSpacing(4);
  auto makeButton = [this](const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(name));
    return b;
  };
  save = makeButton("Save settings", "save button");
  load = makeButton("Load settings", "load button");
  autoMapping = makeButton("Automatic Mapping", "automatic button");
  render = makeButton("Render glyphs", "render button");
  render->setEnabled(false);
  buttons->addWidget(save);
  buttons->addWidget(load);
  buttons->addStretch(1);
  buttons->addWidget(autoMapping);
  buttons->addStretch(1);
  buttons->addWidget(render);
  main->addLayout(buttons);
  main->addStretch(1);

  const auto activated = QOverload<int>::of(&QComboBox::activated);
  connect(glyphtype, activated, this, &GuiVisSetup::gtypeChanged);
  connect(vistype, activated, this, &GuiVisSetup::visTypeChanged);
  for (QComboBox* c : { somcombo, dscombo, extraDscombo, clusterCombo })
    connect(c, activated, this, &GuiVisSetup::UpdateMapping);
  connect(mappingwidget, &GuiMapping::MappingChangedSig, this, &GuiVisSetup::MappingChanged);
  connect(gridTypeGroup, &QButtonGroup::idClicked, this, &GuiVisSetup::gridTypeChanged);
  connect(gridTypeComponentPlane, &QRadioButton::clicked, this, &GuiVisSetup::chooseComponent);
  connect(distline, &QSlider::valueChanged, this, &GuiVisSetup::distChanged);
  connect(heightline, &QSlider::valueChanged, this, &GuiVisSetup::heightChanged);
  connect(umatline, &QSlider::valueChanged, this, &GuiVisSetup::gridheightChanged);
  connect(detail, &QSlider::valueChanged, this, &GuiVisSetup::detailChanged);
  connect(fishSize, &QSlider::valueChanged, this, &GuiVisSetup::fishSizeChanged);
  connect(fishBudget, QOverload<int>::of(&QSpinBox::valueChanged), this,
    &GuiVisSetup::fishBudgetChanged);
  for (QSlider* s : { heightline, distline, umatline, detail, fishSize })
    connect(s, &QSlider::valueChanged, this, &GuiVisSetup::ShowSliderValues);
  connect(terrainColours, activated, this, &GuiVisSetup::colourMapChanged);
  connect(displayScaling, &QCheckBox::clicked, this, &GuiVisSetup::displayScalingChanged);
  // After gridTypeChanged, which stores the new mode in the record.
  connect(gridTypeGroup, &QButtonGroup::idClicked, this, &GuiVisSetup::OfferTerrainColours);
  connect(save, &QPushButton::clicked, this, &GuiVisSetup::SaveSettings);
  connect(load, &QPushButton::clicked, this, &GuiVisSetup::LoadSettings);
  connect(render, &QPushButton::clicked, this, &GuiVisSetup::Render);
  connect(autoMapping, &QPushButton::clicked, this, &GuiVisSetup::AutoMapping);

  UpdateWidgets();
}

GuiVisSetup::~GuiVisSetup()
{
  for (Settings* s : set)
    delete s;
  delete infoimg;
}

int GuiVisSetup::getSettingsIndex()
{
  const int type = vistype->currentIndex();
  if (type < 0 || type > 2)
    return -1;
  if (!hasText(somcombo))
    return -1;
  if (type >= 1 && !hasText(dscombo))
    return -1;
  if (type == 2 && !hasText(extraDscombo))
    return -1;
  const std::string som = text(somcombo);
  const std::string ds = text(dscombo);
  const std::string extra = text(extraDscombo);
  const std::string cluster = text(clusterCombo);
  for (size_t i = 0; i < set.size(); ++i)
  {
    Settings* s = set[i];
    if (s->getVisType() != type || s->getSomDS() != som)
      continue;
    if (type >= 1 && s->getDataset() != ds)
      continue;
    if (type == 2 && s->getMappingDataset() != extra)
      continue;
    const std::string recordCluster = s->getClusterDS();
    if (recordCluster == cluster || (recordCluster == kNoDataset && !hasText(clusterCombo)))
      return static_cast<int>(i);
  }
  return -1;
}

Settings* GuiVisSetup::current()
{
  const int idx = getSettingsIndex();
  return idx < 0 ? nullptr : set[static_cast<size_t>(idx)];
}

void GuiVisSetup::UpdateWidgets()
{
  takeEditorColumn();
  refresh(nullptr);
}

void GuiVisSetup::visTypeChanged(int)
{
  takeEditorColumn();
  refresh(shown);
}

void GuiVisSetup::refresh(Settings* carry)
{
  // New data sets join the lists; what the user chose stays chosen while it
  // is stored. A box without a choice takes the newest set of its kind, except
  // the cluster box: no cluster is a choice of its own.
  struct Choice
  {
    QComboBox* box;
    bool had;
    std::string name;
  };
  std::vector<Choice> choices;
  for (QComboBox* c : {somcombo, clusterCombo, dscombo, extraDscombo})
    choices.push_back({c, c->currentIndex() >= 0, text(c)});
  somcombo->clear();
  clusterCombo->clear();
  dscombo->clear();
  extraDscombo->clear();
  UpdateDataSets();
  for (const Choice& c : choices)
    if (c.had)
      choose(c.box, c.name);
    else if (c.box == clusterCombo)
      c.box->setCurrentIndex(-1);
  for (QWidget* w : std::initializer_list<QWidget*>{ dslabel, dscombo, somlabel, somcombo,
         extraDataLabel, extraDscombo, clusterLabel, clusterCombo, addgroup })
    w->hide();

  const bool som = somcombo->count() > 0;
  const bool ds = dscombo->count() > 0;
  const bool extra = extraDscombo->count() > 0;
  switch (vistype->currentIndex())
  {
    case 2:
      extraDataLabel->show();
      extraDscombo->show();
      // fall through
    case 1:
      dslabel->show();
      dscombo->show();
      // fall through
    case 0:
      somlabel->show();
      somcombo->show();
      clusterLabel->show();
      clusterCombo->show();
      addgroup->show();
      break;
    default:
      break;
  }
  switch (vistype->currentIndex())
  {
    case 0:
      EnableRenderButton(som);
      break;
    case 1:
      EnableRenderButton(ds && som);
      break;
    case 2:
      EnableRenderButton(ds && som && extra);
      break;
    default:
      std::cout << "this can't have happened!" << std::endl;
      break;
  }
  showCurrent(carry);
}

void GuiVisSetup::UpdateDataSets()
{
  DSContainer* store = DSContainer::GetMe();
  const int n = store->GetNumberOfArrays();
  for (int i = 0; i < n; ++i)
  {
    store->PrintDS(i);
    const std::string bytes = store->GetDSName(i);
    const QString name = NameText::ToText(bytes);
    const QVariant data = NameText::ToData(bytes);
    const int type = store->GetDSType(i);
    switch (type)
    {
      case SOM:
        somcombo->addItem(name, data);
        somcombo->setCurrentIndex(somcombo->count() - 1);
        break;
      case CLUSTER:
        clusterCombo->addItem(name, data);
        clusterCombo->setCurrentIndex(clusterCombo->count() - 1);
        break;
      case DATA:
        dscombo->addItem(name, data);
        dscombo->setCurrentIndex(dscombo->count() - 1);
        extraDscombo->addItem(name, data);
        extraDscombo->setCurrentIndex(extraDscombo->count() - 1);
        break;
      case ERR:
        std::cout << "err!" << std::endl;
        break;
      case NONE:
        break;
      default:
        std::cout << "type: " << type << std::endl;
        break;
    }
  }
}

void GuiVisSetup::UpdateMapping()
{
  takeEditorColumn();
  showCurrent(nullptr);
}

Settings* GuiVisSetup::currentOrNew(int& dim)
{
  dim = 0;
  const int type = vistype->currentIndex();
  const bool ready = hasText(somcombo) && (type < 1 || hasText(dscombo)) &&
    (type < 2 || hasText(extraDscombo));
  if (!ready || type < 0 || type > 2)
    return nullptr;
  Settings* rec = current();
  if (!rec) {
    rec = new Settings();
    set.push_back(rec);
    rec->setSomDS(text(somcombo));
    if (type >= 1)
      rec->setDataset(text(dscombo));
    if (hasText(clusterCombo))
      rec->setClusterDS(text(clusterCombo));
    if (type == 2)
      rec->setMappingDataset(text(extraDscombo));
    rec->setVisType(type);
    rec->setDisplayScaling(lastDisplayScaling());
  }
  rec->PrintSelf();
  if (type == 0)
    dim = components(text(somcombo));
  else if (type == 1)
    dim = components(text(dscombo));
  else {
    std::cout << text(extraDscombo) << std::endl;
    dim = components(text(extraDscombo));
  }
  return rec;
}

void GuiVisSetup::showCurrent(Settings* carry)
{
  std::cout << "--------UpdateMapping-------" << std::endl;
  int dim = 0;
  vtkFloatArray* features = nullptr;
  Settings* rec = currentOrNew(dim);
  if (rec) {
    const int type = vistype->currentIndex();
    // Another visualisation type: the choices made so far go on where they still fit.
    if (carry && carry != rec) {
      for (int i = 0; i < rec->getMapDim(); ++i) {
        const int c = carry->getMapping(i);
        rec->setMapping(c >= -1 && c < dim ? c : -1, i);
      }
      rec->setHeightOverSOM(carry->getHeightOverSOM());
      rec->setNodeDistance(carry->getNodeDistance());
      rec->setGridType(carry->getGridType());
      rec->setComponent(carry->getComponent());
      rec->setFishSize(carry->getFishSize());
      rec->setFishBudget(carry->getFishBudget());
      rec->setColourMap(carry->getColourMap());
      rec->setDisplayScaling(carry->getDisplayScaling());
    }
    // The editor offers these components by name.
    features = DSContainer::GetMe()->GetDS(text(type == 0 ? somcombo : type == 1 ? dscombo : extraDscombo));
    mappingwidget->SetMapping(rec->getMapping());
    // A slider that moves writes its own integer value back into the record.
    distline->setValue(sliderValue(rec->getNodeDistance(), distline));
    heightline->setValue(sliderValue(rec->getHeightOverSOM(), heightline));
    if (QAbstractButton* b = gridTypes->button(rec->getGridType()))
      b->setChecked(true);
    // The record's own fish size and terrain colours.
    fishSize->setValue(fishSizePosition(rec->getFishSize()));
    {
      // Shows the record's budget without writing the spin box's bounds into it.
      const QSignalBlocker quiet(fishBudget);
      fishBudget->setValue(static_cast<int>(std::min<long long>(rec->getFishBudget(), 2147483647)));
    }
    const int map = rec->getColourMap();
    terrainColours->setCurrentIndex(map >= 0 && map < terrainColours->count() ? map : 0);
    rec->setColourMap(terrainColours->currentIndex());
    OfferTerrainColours();
    displayScaling->setChecked(rec->getDisplayScaling());
  }
  shown = rec;
  std::cout << "in the middle of update..." << std::endl;
  mappingwidget->SetFeatures(features);
  mappingwidget->update(dim);
  std::cout << "UpdateMapping done (GuiVisSetup)" << std::endl;
}

void GuiVisSetup::takeEditorColumn()
{
  // The cell dialog changes the editor only; the record the editor shows
  // takes its column before anything reads or replaces that record.
  if (!shown)
    return;
  for (int i = 0; i < mappingwidget->GetParamnum(); ++i)
    shown->setMapping(mappingwidget->GetCompForFeature(i), i);
}

void GuiVisSetup::EnableRenderButton(bool enabled)
{
  render->setEnabled(enabled);
}

void GuiVisSetup::SetMapping(int val, int idx)
{
  Settings* rec = current();
  if (!rec)
    return;
  // the editor shows the record's mapping: both keep telling the same
  const bool inEditor = rec == shown;
  if (inEditor)
    takeEditorColumn();
  rec->setMapping(val, idx);
  if (inEditor)
    mappingwidget->SetMapping(rec->getMapping());
}

void GuiVisSetup::gtypeChanged(int) {}

void GuiVisSetup::MappingChanged(int)
{
  std::cout << "MappingChanged!" << std::endl;
  if (Settings* rec = current())
    for (int i = 0; i < mappingwidget->GetParamnum(); ++i)
      rec->setMapping(mappingwidget->GetCompForFeature(i), i);
  std::cout << "MappingChanged!" << std::endl;
}

void GuiVisSetup::distChanged(int v)
{
  if (Settings* rec = current())
    rec->setNodeDistance(static_cast<float>(v));
  std::cout << "new dist: " << v << std::endl;
}

void GuiVisSetup::heightChanged(int v)
{
  if (Settings* rec = current())
    rec->setHeightOverSOM(static_cast<float>(v));
  std::cout << "new height: " << v << std::endl;
}

void GuiVisSetup::gridheightChanged(int v)
{
  if (Settings* rec = current())
    rec->setGridLeveling(static_cast<float>(v));
  std::cout << "new grid leveling: " << v << std::endl;
}

void GuiVisSetup::detailChanged(int v)
{
  if (Settings* rec = current())
    rec->setDetail(v);
  std::cout << "new detail level: " << v << std::endl;
}

void GuiVisSetup::gridTypeChanged(int id)
{
  if (Settings* rec = current())
    rec->setGridType(id);
  std::cout << "new gridType: " << id << std::endl;
}

void GuiVisSetup::fishSizeChanged(int v)
{
  const float factor = fishSizeFactor(v);
  if (Settings* rec = current())
    rec->setFishSize(factor);
  std::cout << "new fish size: " << factor << std::endl;
}

void GuiVisSetup::fishBudgetChanged(int budget)
{
  if (Settings* rec = current())
    rec->setFishBudget(budget);
  std::cout << "new fish budget: " << budget << std::endl;
}

void GuiVisSetup::colourMapChanged(int map)
{
  if (Settings* rec = current())
    rec->setColourMap(map);
  std::cout << "new terrain colours: " << terrainColours->itemText(map).toStdString() << std::endl;
}

void GuiVisSetup::displayScalingChanged(bool on)
{
  if (Settings* rec = current())
    rec->setDisplayScaling(on);
  QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
    .setValue(QString::fromLatin1(kDisplayScalingKey), on);
  std::cout << "scale mapped values: " << (on ? "on" : "off") << std::endl;
}

void GuiVisSetup::ShowSliderValues()
{
  heightValue->setText(QStringLiteral("Height over SOM: %1").arg(heightline->value()));
  distValue->setText(distline->value() < 0
      ? QStringLiteral("Node distance: automatic")
      : QStringLiteral("Node distance: %1").arg(distline->value()));
  umatValue->setText(QStringLiteral("Relief: %1").arg(umatline->value()));
  detailValue->setText(QStringLiteral("Level of detail: %1").arg(detail->value()));
  fishSizeValue->setText(QStringLiteral("Fish size: \u00d7%1")
                           .arg(QString::number(fishSizeFactor(fishSize->value()), 'g', 2)));
}

void GuiVisSetup::OfferTerrainColours()
{
  Settings* rec = current();
  const int mode = rec ? rec->getGridType() : gridTypeButtons->checkedId();
  const bool clusters = mode == 2;
  if (auto* model = qobject_cast<QStandardItemModel*>(terrainColours->model()))
    if (QStandardItem* item = model->item(2))
      item->setEnabled(clusters);
  if (!clusters && terrainColours->currentIndex() == 2)
  {
    terrainColours->setCurrentIndex(0);
    if (rec)
      rec->setColourMap(0);
  }
}

void GuiVisSetup::chooseComponent()
{
  Settings* rec = current();
  if (!rec)
    return;
  auto* dialog = new ComponentDialog(this, rec);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void GuiVisSetup::Render()
{
  RenderCurrent();
}

bool GuiVisSetup::RenderCurrent()
{
  Renderer* r = Renderer::GetMe();
  const int paramnum = mappingwidget->GetParamnum();
  const int idx = getSettingsIndex();
  if (idx < 0)
    return false;
  Settings* rec = set[static_cast<size_t>(idx)];
  std::cout << "!!!!!!!!render!!!! " << idx << std::endl;
  // Also picks up the cell dialog's choices, which do not notify the panel.
  for (int i = 0; i < paramnum; ++i)
    rec->setMapping(mappingwidget->GetCompForFeature(i), i);
  rec->setHSI(false);
  if (!r)
    return false;

  std::cout << "ready to start Renderer" << std::endl;
  QString refusal;
  QString reason;
  bool stopped = false;
  {
    BusyRender busy(r, fishToBuild(rec), this);
    try
    {
      Renderer::Fishes fishes = Renderer::Fishes::Budget;
      const bool aboveMap = rec->getVisType() == 1 || rec->getVisType() == 2;
      if (aboveMap && tuples(rec->getDataset()) > rec->getFishBudget())
      {
        // The winners first: how many fish a sample would draw.
        const Renderer::SceneSize size = r->Measure(rec);
        if (size.sampledFish < size.allFish)
        {
          busy.Pause();
          const vtkIdType sampled = size.sampledFish - (size.allFish - size.tuples);
          const LargeSceneAnswer answer =
            askLargeScene(this, size.tuples, sampled, rec->getFishBudget());
          if (answer == LargeSceneAnswer::Cancel)
            throw Renderer::CancelledException();
          if (answer == LargeSceneAnswer::All)
            fishes = Renderer::Fishes::All;
          busy.Resume();
        }
      }
      r->Render(rec, fishes);
    }
    catch (const Renderer::ValuesOutOfRangeException&)
    {
      refusal = QStringLiteral("Value(s) out of Range");
      reason = QStringLiteral(
        "One or more values of the data set(s) you specified are\nout of range [0.0,1.0].");
    }
    catch (const Renderer::IncompatibleDataException& e)
    {
      refusal = QStringLiteral("Data sets do not fit");
      reason = NameText::ToText(e.reason());
    }
    catch (const Renderer::CancelledException&)
    {
      stopped = true;
    }
  }
  if (stopped)
  {
    std::cout << "render cancelled: the scene shown stays" << std::endl;
    return false;
  }
  if (!refusal.isEmpty())
  {
    QMessageBox::information(this, refusal, reason, QMessageBox::Ok);
    return false;
  }
  std::cout << "after Renderer" << std::endl;
  emit switchToViz();
  return true;
}

namespace
{
// The settings file dialog: Qt's own widgets, so that it looks and behaves alike everywhere.
QString askSettingsFile(QWidget* parent, bool forSaving)
{
  QFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("Settings open dialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setDirectory(RecentFolders::Start(QStringLiteral("settings"), QStringLiteral("../settings/")));
  dialog.setViewMode(QFileDialog::List);
  dialog.setModal(true);
  if (forSaving)
  {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  else
  {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted)
    return QString();
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty())
    return QString();
  RecentFolders::Remember(QStringLiteral("settings"), files.first());
  return files.first();
}
} // namespace

void GuiVisSetup::SaveSettings()
{
  Settings* rec = current();
  if (!rec) {
    QMessageBox::information(
        this, QStringLiteral("Could not save settings"),
        QStringLiteral(
            "There are no settings to save yet: choose the data sets of this visualization "
            "type first,\nplease."),
        QMessageBox::Ok);
    return;
  }
  takeEditorColumn();
  const QString file = askSettingsFile(this, true);
  if (file.isEmpty())
    return;
  if (!rec->toFile(file.toStdString()))
    QMessageBox::information(this, QStringLiteral("Could not save"),
                             QStringLiteral("The settings could not be saved to this file.\n"
                                            "A file that was there is unchanged."),
                             QMessageBox::Ok);
}

void GuiVisSetup::LoadSettings()
{
  takeEditorColumn();
  const QString file = askSettingsFile(this, false);
  if (file.isEmpty()) {
    UpdateWidgets();
    return;
  }
  const QString title = QStringLiteral("Could not load settings");
  Settings loaded;
  try {
    loaded.fromFile(file.toStdString());
  } catch (const Settings::FileRefusedException& e) {
    QMessageBox::information(
        this, title,
        QStringLiteral("The settings file \"%1\" was not loaded:\n%2.\nNothing was changed.")
            .arg(QFileInfo(file).fileName(), NameText::ToText(e.reason())),
        QMessageBox::Ok);
    return;
  }

  // The file names the SOM and the data set above it; the visualisation
  // type, the extra data and the cluster data stay as chosen.
  const int type = vistype->currentIndex();
  const std::string som = loaded.getSomDS();
  std::string ds = type >= 1 ? loaded.getDataset() : std::string();
  if (type >= 1 && ds == kNoDataset && hasText(dscombo))
    ds = text(dscombo);
  QStringList missing;
  if (somcombo->findData(NameText::ToData(som)) < 0)
    missing << QStringLiteral("SOM data set \"%1\"").arg(NameText::ToText(som));
  if (type >= 1 && dscombo->findData(NameText::ToData(ds)) < 0)
    missing << QStringLiteral("data set \"%1\"").arg(NameText::ToText(ds));
  if (type == 2 && !hasText(extraDscombo))
    missing << QStringLiteral("extra data for mapping");
  if (!missing.isEmpty()) {
    QMessageBox::information(
        this, title,
        QStringLiteral("The settings file names data sets that are not loaded:\n") +
            missing.join(QLatin1Char('\n')) +
            QStringLiteral("\nLoad them first, please. Nothing was changed."),
        QMessageBox::Ok);
    return;
  }
  const std::string mapped = type == 0 ? som : type == 1 ? ds : text(extraDscombo);
  const int dim = components(mapped);
  for (int i = 0; i < Settings::fileMappingEntries; ++i) {
    const int c = loaded.getMapping(i);
    if (c >= dim) {
      QMessageBox::information(this, title,
                               QStringLiteral("The settings file \"%1\" was not loaded:\nline %2: "
                                              "mapping entry %3 is %4, but \"%5\" has %6 "
                                              "components (0 to %7).\nNothing was changed.")
                                   .arg(QFileInfo(file).fileName())
                                   .arg(i + 3)
                                   .arg(i)
                                   .arg(c)
                                   .arg(NameText::ToText(mapped))
                                   .arg(dim)
                                   .arg(dim - 1),
                               QMessageBox::Ok);
      return;
    }
  }

  // The record of the file's data sets becomes the current one and takes the file.
  choose(somcombo, som);
  if (type >= 1)
    choose(dscombo, ds);
  int shownDim = 0;
  Settings* rec = currentOrNew(shownDim);
  if (rec) {
    for (int i = 0; i < rec->getMapDim(); ++i)
      rec->setMapping(loaded.getMapping(i), i);
    rec->setGridType(loaded.getGridType());
    rec->setHeightOverSOM(loaded.getHeightOverSOM());
    rec->setNodeDistance(loaded.getNodeDistance());
    rec->setHSI(loaded.getHSI());
    rec->setRadius(loaded.getRadius());
    rec->setGlyphSize(loaded.getGlyphSizeMin(), loaded.getGlyphSizeMax());
  }
  showCurrent(nullptr);
}

std::vector<SessionFile::Record> GuiVisSetup::GetRecords(int& currentIndex)
{
  takeEditorColumn();
  std::vector<SessionFile::Record> records;
  for (Settings* s : set)
    records.push_back(SettingsRecord::From(s));
  currentIndex = getSettingsIndex();
  return records;
}

void GuiVisSetup::SetRecords(const std::vector<SessionFile::Record>& records, int currentIndex)
{
  // The editor points into the records that go.
  shown = nullptr;
  mappingwidget->SetMapping(nullptr);
  for (Settings* s : set)
    delete s;
  set.clear();
  for (const SessionFile::Record& r : records) {
    auto* s = new Settings();
    SettingsRecord::Restore(r, s);
    set.push_back(s);
  }
  const bool hasCurrent = currentIndex >= 0 && currentIndex < static_cast<int>(records.size());
  somcombo->clear();
  clusterCombo->clear();
  dscombo->clear();
  extraDscombo->clear();
  UpdateDataSets();
  if (hasCurrent) {
    const SessionFile::Record& r = records[static_cast<size_t>(currentIndex)];
    if (r.visType >= 0 && r.visType <= 2)
      vistype->setCurrentIndex(r.visType);
    choose(somcombo, r.som);
    if (r.visType >= 1)
      choose(dscombo, r.data);
    if (r.visType == 2)
      choose(extraDscombo, r.extra);
    if (r.cluster == kNoDataset || !choose(clusterCombo, r.cluster))
      clusterCombo->setCurrentIndex(-1);
  }
  refresh(nullptr);
  Settings* rec = current();
  if (!hasCurrent || rec != set[static_cast<size_t>(currentIndex)])
    return;
  // The sliders the record does not set when shown, then the record as saved
  // (moving a slider writes its whole-number value back).
  for (QSlider* s : {umatline, detail}) {
    const QSignalBlocker quiet(s);
    s->setValue(sliderValue(
        s == detail ? static_cast<float>(rec->getDetail()) : rec->getGridLeveling(), s));
  }
  SettingsRecord::Restore(records[static_cast<size_t>(currentIndex)], rec);
  mappingwidget->SetMapping(rec->getMapping());
  ShowSliderValues();
}

void GuiVisSetup::AutoMapping()
{
  const int idx = getSettingsIndex();
  if (idx < 0)
    return;
  Settings* rec = set[static_cast<size_t>(idx)];
  takeEditorColumn();
  std::string name;
  switch (vistype->currentIndex())
  {
    case 0:
      if (!hasText(somcombo))
        return;
      name = rec->getSomDS();
      break;
    case 1:
      if (!hasText(somcombo) || !hasText(dscombo))
        return;
      name = rec->getDataset();
      break;
    case 2:
      if (!hasText(somcombo) || !hasText(dscombo) || !hasText(extraDscombo))
        return;
      name = rec->getMappingDataset();
      break;
    default:
      return;
  }
  if (name == kNoDataset)
    return;
  vtkFloatArray* data = DSContainer::GetMe()->GetDS(name);
  if (!data)
    return;
  // With display scaling every component reaches the fish over its own range.
  const std::vector<AutoMapping::Assignment> proposal =
    rec->getDisplayScaling() ? AutoMapping::ProposeScaled(data) : AutoMapping::Propose(data);
  for (const AutoMapping::Assignment& a : proposal)
  {
    std::cout << AutoMapping::Describe(data, a) << std::endl;
    rec->setMapping(a.component, a.parameter);
  }
  mappingwidget->update(data->GetNumberOfComponents());
}

// ---------------------------------------------------------------- ComponentDialog

ComponentDialog::ComponentDialog(QWidget* parent, Settings* s) : QDialog(parent), set(s)
{
  setObjectName(QStringLiteral("Dialog"));
  setModal(true);
  auto* lay = new QVBoxLayout(this);
  lay->setObjectName(QStringLiteral("main layout"));
  lay->setContentsMargins(2, 2, 2, 2);
  lay->setSpacing(1);
  list = new QListWidget(this);
  list->setMinimumSize(100, 200);
  vtkFloatArray* som = set ? DSContainer::GetMe()->GetDS(set->getSomDS()) : nullptr;
  const int n = som ? som->GetNumberOfComponents() : 0;
  for (int i = 0; i < n; ++i)
    list->addItem(QString::fromStdString(ComponentNames::Label(som, i)));
  lay->addWidget(list);
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("ok"), this);
  auto* cancel = new QPushButton(QStringLiteral("abbrechen"), this);
  row->addWidget(ok);
  row->addWidget(cancel);
  lay->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &ComponentDialog::acceptInput);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ComponentDialog::acceptInput()
{
  // Entry i is component i, whatever name it shows.
  const int component = list->currentItem() ? list->currentRow() : 0;
  if (set)
    set->setComponent(component);
  accept();
}
