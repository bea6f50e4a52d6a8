// The whole program on the bundled examples: load through the commands, map
// automatically, render, and look at the frame. The disabled case takes the
// README screenshots (scripts/screenshots.sh runs it).
#include "glyph/GlyphWrapper.h"
#include "scene/Renderer.h"
#include "state/Settings.h"
#include "gui/Gui.h"
#include "gui/GuiDataTables.h"
#include "gui/GuiMapping.h"
#include "gui/GuiVisSetup.h"
#include "gui/ViewSnapshot.h"
#include "support/ComboChoice.h"
#include "support/ModalAnswer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cstdlib>
#include <iostream>

namespace
{
const QString kExamples = QStringLiteral(SHOALMARK_SOURCE_DIR "/examples");

// The run command's layout: work/ with the picture, beside data/ and settings/.
class EndToEnd : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    QDir root(dir.path());
    for (const char* sub : { "work", "data", "settings" })
      ASSERT_TRUE(root.mkpath(QString::fromLatin1(sub)));
    QFile::copy(kExamples + "/fishT.png", root.filePath("work/fishT.png"));
    for (const char* sub : { "data", "settings" })
    {
      const QDir from(kExamples + "/" + sub);
      for (const QString& f : from.entryList(QDir::Files))
        QFile::copy(from.filePath(f), root.filePath(QString::fromLatin1(sub) + "/" + f));
    }
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.filePath("work")));
    gui = new Gui(nullptr, nullptr);
    gui->setObjectName(QStringLiteral("kelpmoor"));
    gui->resize(900, 700);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
  }
  void TearDown() override
  {
    delete gui; // also destroys the renderer and the store
    QDir::setCurrent(oldCwd);
  }

  void Load(const char* file)
  {
    ModalAnswer answer({ ModalAnswer::ChooseFile(dir.filePath(QString("data/") + file)) });
    gui->AddDS();
    ASSERT_TRUE(answer.done()) << file;
    ASSERT_EQ(answer.unexpected(), 0) << file;
  }
  QPushButton* Button(const char* name)
  {
    return gui->GetSetup()->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  void RenderType1()
  {
    Load("example_som.sm");
    Load("example_data.sm");
    gui->GetTabs()->setCurrentIndex(1);
    choose(gui->GetSetup()->findChild<QComboBox*>("vis type combo box"), 1);
    QTest::mouseClick(Button("automatic button"), Qt::LeftButton);
    ASSERT_TRUE(Button("render button")->isEnabled());
    QTest::mouseClick(Button("render button"), Qt::LeftButton);
    QTest::qWait(100);
  }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
};

// Pixels of the renderer's background (0.1, 0.2, 0.4).
int background(const QImage& img)
{
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
    {
      const QColor c = img.pixelColor(x, y);
      n += std::abs(c.red() - 26) <= 3 && std::abs(c.green() - 51) <= 3 &&
        std::abs(c.blue() - 102) <= 3;
    }
  return n;
}

void showActors(vtkActorCollection* actors, bool on)
{
  actors->InitTraversal();
  while (vtkActor* a = actors->GetNextActor())
    a->SetVisibility(on);
}
} // namespace

TEST_F(EndToEnd, LoadMapRenderAndSeeTerrainAndFish)
{
  RenderType1();
  GuiVisSetup* setup = gui->GetSetup();
  Settings* s = setup->GetSettings(setup->GetCurrentSettingsIndex());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getVisType(), 1);
  // Six components: the colour and three more parameters are mapped, by variance.
  for (int p : { 13, 12, 14, 15, 16, 0 })
    EXPECT_NE(s->getMapping(p), -1) << p;
  EXPECT_EQ(s->getMapping(2), -1);
  EXPECT_EQ(setup->GetMappingWidget()->GetCompForFeature(13), s->getMapping(13));
  EXPECT_EQ(gui->GetTabs()->currentIndex(), 2);
  EXPECT_EQ(gui->GetTabs()->tabText(2), QString("Visualization"));
  // The description picture from the working directory stands beside the editor.
  const QLabel* picture = setup->findChild<QLabel*>("pixlabel");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).size(), QSize(450, 340));

  Renderer* r = Renderer::GetMe();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->GetNumberOfGlyphs(), 120); // the 12 x 10 SOM
  vtkRenderWindow* window = r->GetRenderWindow();
  // The menu's file dialog may resize the window on its way: save first, grab after.
  const QString png = dir.filePath("view.png");
  {
    ModalAnswer answer({ ModalAnswer::ChooseFile(png), ModalAnswer::EnterText("2x") });
    gui->SaveView();
    ASSERT_TRUE(answer.done());
    EXPECT_EQ(answer.seen().at(0).objectName, QString("save view dialog"));
    EXPECT_EQ(answer.seen().at(0).value, QDir::currentPath());
  }
  const QImage all = ViewSnapshot::Grab(window);
  ASSERT_GT(all.width(), 100);
  const int total = all.width() * all.height();
  const int scene = total - background(all);
  EXPECT_GT(scene, total / 200);

  // "Save view as image..." writes this view, also magnified.
  const QImage saved(png);
  EXPECT_EQ(saved.size(), 2 * all.size());
  EXPECT_FALSE(ViewSnapshot::WriteCurrentView(png.toStdString(), 4));
  EXPECT_FALSE(ViewSnapshot::WriteCurrentView(dir.filePath("missing/dir/view.png").toStdString(), 1));
  EXPECT_EQ(QImage(png).size(), saved.size());

  for (int i = 0; i < r->GetNumberOfGlyphs(); ++i)
    showActors(r->GetGlyph(i)->GetActors(), false);
  const QImage terrain = ViewSnapshot::Grab(window);
  const int terrainPixels = total - background(terrain);
  EXPECT_GT(terrainPixels, total / 400);
  int fishPixels = 0;
  for (int y = 0; y < all.height(); ++y)
    for (int x = 0; x < all.width(); ++x)
      fishPixels += all.pixel(x, y) != terrain.pixel(x, y);
  EXPECT_GT(fishPixels, total / 400);

  // With the terrain and the legend hidden as well only the background is left.
  showActors(r->GetVTKRenderer()->GetActors(), false);
  r->SetLegendVisible(false);
  EXPECT_GT(background(ViewSnapshot::Grab(window)), total * 99 / 100);
}

namespace
{
// The window as a person sees it; the render view is read from VTK, where
// grabbing the widget may give an empty picture.
QImage shot(Gui* gui)
{
  QImage img = gui->grab().toImage().convertToFormat(QImage::Format_RGB888);
  Renderer* r = Renderer::GetMe();
  if (gui->GetTabs()->currentIndex() == 2 && r)
  {
    QWidget* view = r->GetWidget();
    const QImage frame = ViewSnapshot::Grab(r->GetRenderWindow());
    QPainter p(&img);
    const QPoint at = view->mapTo(gui, QPoint(0, 0));
    p.drawImage(QRect(at, view->size()), frame);
  }
  return img;
}
} // namespace

TEST_F(EndToEnd, DISABLED_Screenshots)
{
  const QString out = QStringLiteral(SHOALMARK_BINARY_DIR "/screenshots");
  ASSERT_TRUE(QDir().mkpath(out));
  Load("example_clusters.sm");
  QTreeWidget* table = gui->GetTables()->GetTable();
  RenderType1();
  gui->GetTabs()->setCurrentIndex(0);
  if (table->topLevelItemCount() > 1)
    table->setCurrentItem(table->topLevelItem(1));
  QTest::qWait(200);
  EXPECT_TRUE(shot(gui).save(out + "/datasets.png", "PNG", 0));
  gui->GetTabs()->setCurrentIndex(1);
  QTest::qWait(200);
  std::cout << "window " << gui->width() << " x " << gui->height() << std::endl;
  EXPECT_TRUE(shot(gui).save(out + "/mapping.png", "PNG", 0));
  gui->GetTabs()->setCurrentIndex(2);
  // The first view after a render, as the user meets it.
  QTest::qWait(300);
  EXPECT_TRUE(shot(gui).save(out + "/visualization.png", "PNG", 0));
}

// The README's picture of the first window scripts/run.sh opens: the bundled
// iris session, rendered on the Visualization page.
TEST_F(EndToEnd, DISABLED_FirstRunScreenshot)
{
  const QString out = QStringLiteral(SHOALMARK_BINARY_DIR "/screenshots");
  ASSERT_TRUE(QDir().mkpath(out));
  QDir root(dir.path());
  ASSERT_TRUE(root.mkpath("sessions"));
  ASSERT_TRUE(QFile::copy(kExamples + "/sessions/iris.json", root.filePath("sessions/iris.json")));
  gui->OpenFiles({ QStringLiteral("../sessions/iris.json") });
  ASSERT_EQ(gui->GetTabs()->currentIndex(), 2);
  QTest::qWait(300);
  EXPECT_TRUE(shot(gui).save(out + "/first-run.png", "PNG", 0));
}
