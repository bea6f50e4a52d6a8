// What the Mapping page and the View menu choose for the picture, driven in
// the main window as a person does: the relief slider and the relief the
// record renders with, the fish's placement ("New placement", kept in a
// session, the same in the batch program), the HSI colour model, and the
// pick panel that answers a click before the view's next frame.
#include "data/DSContainer.h"
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "gui/Gui.h"
#include "gui/GuiVisSetup.h"
#include "scene/Grid.h"
#include "scene/PickReport.h"
#include "scene/Renderer.h"
#include "scene/SceneLegend.h"
#include "scene/ScenePicker.h"
#include "state/SessionFile.h"
#include "state/Settings.h"
#include "support/ConsoleCapture.h"
#include "support/FrameGrab.h"
#include "support/ModalAnswer.h"
#include "support/ScenePoints.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkUnsignedCharArray.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A 5 x 4 map with a ridge down the middle, 3 components in 0..1.
QByteArray SomFile()
{
  QByteArray s("ShoalMark 0.1\nSOM\nmap\n3\n5\n4\n");
  for (int n = 0; n < 20; ++n)
    s += QByteArray::number(n % 5 < 2 ? 0.15 : 0.85) + " " + QByteArray::number(0.1 + 0.04 * n) +
         " 0.5\n";
  return s;
}

// 300 tuples spread over the map.
QByteArray DataFile()
{
  QByteArray s("ShoalMark 0.1\nDATA\npoints\n3\n300\n");
  for (int k = 0; k < 300; ++k)
    s += QByteArray::number((k * 37 % 101) / 101.0) + " " +
         QByteArray::number((k * 53 % 97) / 97.0) + " " + QByteArray::number((k % 7) / 7.0) + "\n";
  return s;
}

void WriteFile(const QString& path, const QByteArray& content)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

class SceneChoices : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("work")));
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));
    WriteFile(File("map.sm"), SomFile());
    WriteFile(File("points.sm"), DataFile());
    {
      ConsoleCapture quiet;
      gui = new Gui(nullptr, nullptr);
    }
    gui->resize(1000, 760);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
    gui->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(gui));
    Menu("Add data set...", {ModalAnswer::ChooseFile(File("map.sm"))});
  }
  void TearDown() override
  {
    {
      ConsoleCapture quiet;
      delete gui;
    }
    QDir::setCurrent(oldCwd);
  }

  QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QAction* Action(const char* text) const
  {
    for (QAction* a : gui->findChildren<QAction*>())
      if (a->text() == QLatin1String(text))
        return a;
    return nullptr;
  }
  // Triggers a menu entry and answers its dialogs.
  std::vector<ModalAnswer::Seen> Menu(const char* text, std::vector<ModalAnswer::Step> steps)
  {
    QAction* a = Action(text);
    EXPECT_NE(a, nullptr) << text;
    if (!a)
      return {};
    ConsoleCapture quiet;
    ModalAnswer answer(std::move(steps));
    a->trigger();
    EXPECT_TRUE(answer.done()) << text;
    EXPECT_EQ(answer.unexpected(), 0) << text;
    return answer.seen();
  }
  template <class W> W* Find(const char* name) const
  {
    W* w = gui->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  Settings* Record() const
  {
    GuiVisSetup* setup = gui->GetSetup();
    return setup->GetSettings(setup->GetCurrentSettingsIndex());
  }
  // The data above the map (type 1), red from component 0.
  void ChooseDataAboveTheMap()
  {
    Menu("Add data set...", {ModalAnswer::ChooseFile(File("points.sm"))});
    gui->GetTabs()->setCurrentIndex(1);
    QComboBox* types = Find<QComboBox>("vis type combo box");
    types->setCurrentIndex(1);
    emit types->activated(1);
    ASSERT_NE(Record(), nullptr);
    ASSERT_EQ(Record()->getVisType(), 1);
    gui->GetSetup()->SetMapping(0, 12);
  }
  // "Render glyphs", then the events that follow.
  void RenderGlyphs()
  {
    gui->GetTabs()->setCurrentIndex(1);
    QPushButton* render = Find<QPushButton>("render button");
    ASSERT_TRUE(render && render->isEnabled());
    {
      ConsoleCapture quiet;
      QTest::mouseClick(render, Qt::LeftButton);
    }
    QTest::qWait(100);
    ASSERT_EQ(gui->GetTabs()->currentIndex(), 2);
  }
  // Where every fish of the scene stands.
  static std::vector<float> Places()
  {
    Renderer* r = Renderer::GetMe();
    std::vector<float> at;
    for (int i = 0; i < r->GetNumberOfGlyphs(); ++i) {
      FishCloud* cloud = r->GetGlyph(i)->GetCloud();
      for (int j = 0; cloud && j < cloud->GetNumberOfGlyphs(); ++j)
        at.insert(at.end(), {cloud->GetSingle(j)->GetOffsetX(), cloud->GetSingle(j)->GetOffsetY(),
                             cloud->GetSingle(j)->GetOffsetZ()});
    }
    return at;
  }
  // From the lowest node of the terrain to the highest.
  static float Relief()
  {
    Grid* grid = Renderer::GetMe()->GetGrid();
    float lo = 1e30f, hi = -1e30f;
    for (int j = 0; j < grid->GetRows(); ++j)
      for (int i = 0; i < grid->GetColumns(); ++i) {
        lo = std::min(lo, grid->getHeights()[j][i]);
        hi = std::max(hi, grid->getHeights()[j][i]);
      }
    return hi - lo;
  }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
};

// A fresh record shows the relief it renders with (15), and the slider moved
// by keys renders what it then shows.
TEST_F(SceneChoices, TheReliefSliderShowsTheReliefTheRecordRendersWith)
{
  gui->GetTabs()->setCurrentIndex(1);
  QSlider* relief = Find<QSlider>("umatline");
  QLabel* value = Find<QLabel>("relief value label");
  ASSERT_NE(Record(), nullptr);
  EXPECT_FLOAT_EQ(Record()->getGridLeveling(), 15.0f);
  EXPECT_EQ(relief->value(), 15);
  EXPECT_EQ(value->text(), QStringLiteral("Relief: 15"));
  RenderGlyphs();
  EXPECT_FLOAT_EQ(Relief(), 15.0f);

  gui->GetTabs()->setCurrentIndex(1);
  relief->setFocus();
  {
    ConsoleCapture quiet;
    for (int i = 0; i < 10; ++i)
      QTest::keyClick(relief, Qt::Key_Left);
  }
  EXPECT_EQ(value->text(), QStringLiteral("Relief: 5"));
  EXPECT_FLOAT_EQ(Record()->getGridLeveling(), 5.0f);
  RenderGlyphs();
  EXPECT_FLOAT_EQ(Relief(), 5.0f);

  // Another type's record takes the relief along, and the slider shows it.
  ChooseDataAboveTheMap();
  EXPECT_FLOAT_EQ(Record()->getGridLeveling(), 5.0f);
  EXPECT_EQ(relief->value(), 5);
}

// "New placement" scatters the fish of the scene shown anew and keeps the
// seed in the record; a saved session reopened draws the same frame, and so
// does the batch program from that session at the view's size.
TEST_F(SceneChoices, NewPlacementIsKeptAndTheSameSceneDrawsTheSameFrame)
{
  ChooseDataAboveTheMap();
  Settings* record = Record();
  EXPECT_EQ(record->getPlacementSeed(), Settings::defaultPlacementSeed);
  {
    // Nothing rendered yet: nothing to place.
    std::vector<ModalAnswer::Seen> seen = Menu("New placement", {ModalAnswer::Accept()});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, QStringLiteral("Nothing to place"));
  }
  RenderGlyphs();
  Renderer* r = Renderer::GetMe();
  const std::vector<float> first = Places();
  ASSERT_EQ(first.size(), 3u * (300 + 20));
  RenderGlyphs();
  EXPECT_EQ(Places(), first) << "the same record placed its fish anew";

  gui->GetTabs()->setCurrentIndex(1);
  Menu("New placement", {});
  EXPECT_EQ(gui->GetTabs()->currentIndex(), 2);
  const unsigned seed = record->getPlacementSeed();
  EXPECT_NE(seed, Settings::defaultPlacementSeed);
  const std::vector<float> second = Places();
  ASSERT_EQ(second.size(), first.size());
  EXPECT_NE(second, first);
  RenderGlyphs();
  EXPECT_EQ(Places(), second);

  // Saved, and opened again: the same seed, the same places, the same frame.
  QTest::qWait(50);
  const Frame saved = GrabFrame(r->GetRenderWindow());
  Menu("Save session...", {ModalAnswer::ChooseFile(File("s.json"))});
  const SessionFile session = SessionFile::Load(File("s.json").toStdString());
  ASSERT_EQ(session.currentRecord, 1);
  EXPECT_EQ(session.records[1].placementSeed, static_cast<long long>(seed));
  Menu("Open session...",
       {ModalAnswer::ChooseFile(File("s.json")), ModalAnswer::Press(QMessageBox::Yes)});
  ASSERT_EQ(gui->GetTabs()->currentIndex(), 2);
  EXPECT_EQ(Record()->getPlacementSeed(), seed);
  EXPECT_EQ(Places(), second);
  const Frame reopened = GrabFrame(r->GetRenderWindow());
  ASSERT_EQ(reopened.width, saved.width);
  EXPECT_TRUE(reopened.rgb == saved.rgb) << "the reopened session draws another frame";

  // The batch program, from the same session at the view's size.
  const int* size = r->GetRenderWindow()->GetSize();
  const std::string png = File("batch.png").toStdString();
  const std::string command =
      "env -u DISPLAY " + std::string(SHOALMARK_BINARY_DIR) +
      "/batch/shoalmark-batch render --session " + File("s.json").toStdString() + " -o " + png +
      " --size " + std::to_string(size[0]) + "x" + std::to_string(size[1]) + " > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  vtkNew<vtkPNGReader> reader;
  reader->SetFileName(png.c_str());
  reader->Update();
  auto* pixels =
      vtkUnsignedCharArray::SafeDownCast(reader->GetOutput()->GetPointData()->GetScalars());
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(reader->GetOutput()->GetDimensions()[0], saved.width);
  ASSERT_EQ(reader->GetOutput()->GetDimensions()[1], saved.height);
  const int channels = pixels->GetNumberOfComponents();
  long differing = 0;
  for (int y = 0; y < saved.height; ++y)
    for (int x = 0; x < saved.width; ++x) {
      const unsigned char* p = pixels->GetPointer(
          (static_cast<vtkIdType>(saved.height - 1 - y) * saved.width + x) * channels);
      const Frame::Pixel w = saved.At(x, y);
      differing += p[0] != w.r || p[1] != w.g || p[2] != w.b;
    }
  // The window draws through Qt's framebuffer, the batch program into a
  // context of its own: the two differ in a few pixels along edges (1 to 9
  // of 564,000 pixels in the runs measured, by up to 35 levels there).
  EXPECT_LE(differing, saved.width * saved.height / 10000)
      << "of " << saved.width * saved.height << " pixels";
}

// The HSI colour model: a check box on the Mapping page, kept per record and
// in the settings file (line 23: 2), that colours the fish by hue,
// saturation and intensity and says so in the legend. Files of earlier
// versions, whose flag was never applied, stay red, green and blue.
TEST_F(SceneChoices, TheHsiCheckBoxColoursTheFishByHueSaturationAndIntensity)
{
  gui->GetTabs()->setCurrentIndex(1);
  QCheckBox* hsi = Find<QCheckBox>("hsi check box");
  ASSERT_NE(hsi, nullptr);
  EXPECT_TRUE(hsi->isVisible());
  EXPECT_FALSE(hsi->toolTip().isEmpty());
  EXPECT_FALSE(hsi->isChecked());
  EXPECT_FALSE(Record()->getHSI());

  // The default colour parameters, 0.9, 0.7, 0.2: orange in RGB; in HSI a
  // dark magenta (hue 0.9).
  auto orange = [](const Frame::Pixel& p) {
    const Hsv c = ToHsv(p);
    return c.h >= 0.07 && c.h <= 0.17 && c.s > 0.4 && c.v > 0.2;
  };
  auto magenta = [](const Frame::Pixel& p) {
    const Hsv c = ToHsv(p);
    return c.h >= 0.85 && c.h <= 0.95 && c.s > 0.3 && c.v > 0.05;
  };
  Renderer* r = Renderer::GetMe();
  RenderGlyphs();
  const Frame rgb = GrabFrame(r->GetRenderWindow());
  EXPECT_GT(rgb.Count(orange), 200);
  EXPECT_EQ(rgb.Count(magenta), 0);
  const std::vector<std::string> rgbKey = r->GetLegend()->GetKeyLines();
  EXPECT_EQ(std::count(rgbKey.begin(), rgbKey.end(), "fish colours: hue/saturation/intensity"), 0);

  gui->GetTabs()->setCurrentIndex(1);
  {
    ConsoleCapture quiet;
    QTest::mouseClick(hsi, Qt::LeftButton, Qt::NoModifier, QPoint(8, hsi->height() / 2));
  }
  EXPECT_TRUE(hsi->isChecked());
  EXPECT_TRUE(Record()->getHSI());
  RenderGlyphs();
  const Frame shown = GrabFrame(r->GetRenderWindow());
  EXPECT_LT(shown.Count(orange), rgb.Count(orange) / 20);
  EXPECT_GT(shown.Count(magenta), 200);
  EXPECT_EQ(r->GetLegend()->GetKeyLines(),
            std::vector<std::string>{"fish colours: hue/saturation/intensity"});
  // Mapped, the colour parameters are named as what they now mean.
  gui->GetSetup()->SetMapping(1, 12);
  RenderGlyphs();
  const std::vector<std::string> key = r->GetLegend()->GetKeyLines();
  EXPECT_EQ(std::count(key.begin(), key.end(), "fish colours: hue/saturation/intensity"), 1);
  EXPECT_EQ(std::count(key.begin(), key.end(), "hue 12 <- 1"), 1);

  // Saved with line 23 = 2, and loaded back into a record that had it off.
  const QString file = File("hsi.txt");
  {
    ModalAnswer answer({ModalAnswer::ChooseFile(file)});
    ConsoleCapture quiet;
    QTest::mouseClick(Find<QPushButton>("save button"), Qt::LeftButton);
    ASSERT_TRUE(answer.done());
  }
  std::ifstream in(file.toStdString());
  std::string line;
  for (int n = 0; n < 23 && std::getline(in, line); ++n) {
  }
  EXPECT_EQ(line, "2");
  {
    ConsoleCapture quiet;
    QTest::mouseClick(hsi, Qt::LeftButton, Qt::NoModifier, QPoint(8, hsi->height() / 2));
  }
  EXPECT_FALSE(Record()->getHSI());
  auto load = [&](const QString& path) {
    ModalAnswer answer({ModalAnswer::ChooseFile(path)});
    ConsoleCapture quiet;
    QTest::mouseClick(Find<QPushButton>("load button"), Qt::LeftButton);
    EXPECT_TRUE(answer.done());
    EXPECT_EQ(answer.unexpected(), 0);
  };
  load(file);
  EXPECT_TRUE(Record()->getHSI());
  EXPECT_TRUE(hsi->isChecked());

  // A file of an earlier version with a 1 there was drawn in RGB, and still is.
  QByteArray older;
  {
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = saved.readAll().split('\n');
    lines[22] = "1";
    older = lines.join('\n');
  }
  WriteFile(File("older.txt"), older);
  load(File("older.txt"));
  EXPECT_FALSE(Record()->getHSI());
  EXPECT_FALSE(hsi->isChecked());
  RenderGlyphs();
  EXPECT_GT(GrabFrame(r->GetRenderWindow()).Count(orange), 200);
}

// A click on a fish changes the pick panel's text before the view draws its
// next frame (which marks the fish); the panel repaints at once.
TEST_F(SceneChoices, ThePickPanelAnswersAClickBeforeTheNextFrame)
{
  ChooseDataAboveTheMap();
  RenderGlyphs();
  Renderer* r = Renderer::GetMe();
  QWidget* view = r->GetWidget();
  auto* panel = Find<QPlainTextEdit>("pick panel");
  ASSERT_TRUE(panel && panel->isVisible());
  LookDown(r);
  QTest::qWait(50);
  const std::vector<FishSpot> spots = FreeFishSpots(r);
  ASSERT_FALSE(spots.empty());
  EXPECT_TRUE(panel->toPlainText().startsWith(QString::fromLatin1(PickReport::Hint())));

  // The panel's text at the start of each frame drawn from the click on.
  struct Watch
  {
    QPlainTextEdit* panel;
    std::vector<QString> atFrames;
  } watch{panel, {}};
  vtkNew<vtkCallbackCommand> frameStarts;
  frameStarts->SetClientData(&watch);
  frameStarts->SetCallback([](vtkObject*, unsigned long, void* data, void*) {
    auto* w = static_cast<Watch*>(data);
    w->atFrames.push_back(w->panel->toPlainText());
  });
  const unsigned long tag = r->GetRenderWindow()->AddObserver(vtkCommand::StartEvent, frameStarts);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, spots.front().at);
  QTest::qWait(100);
  r->GetRenderWindow()->RemoveObserver(tag);

  ASSERT_EQ(r->GetPick().what, ScenePick::Fish);
  const QString answer = panel->toPlainText();
  EXPECT_TRUE(answer.contains(QStringLiteral("tuple"))) << answer.toStdString();
  ASSERT_FALSE(watch.atFrames.empty()) << "no frame drew the mark";
  EXPECT_EQ(watch.atFrames.front(), answer) << "the panel waited for the frame";
  EXPECT_NE(r->GetScenePicker()->GetMarkActor(), nullptr);
}

} // namespace
