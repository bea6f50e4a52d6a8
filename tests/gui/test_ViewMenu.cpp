// The render view as the user meets it: what the display shows after each
// "Render glyphs", and the View menu.
#include "scene/Renderer.h"
#include "scene/SceneLegend.h"
#include "gui/Gui.h"
#include "gui/GuiVisSetup.h"
#include "gui/ViewSnapshot.h"
#include "support/ConsoleCapture.h"
#include "support/ModalAnswer.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>

namespace {
// A SOM of 6 x 5 nodes with 3 components in 0..1 and a ridge down the middle.
QByteArray SomFile()
{
  QByteArray s("ShoalMark 0.1\nSOM\nsom\n3\n6\n5\n");
  for (int n = 0; n < 30; ++n) {
    const int col = n % 6;
    const double a = col < 3 ? 0.15 : 0.85;
    s += QByteArray::number(a) + " " + QByteArray::number(0.1 + 0.025 * n) + " 0.5\n";
  }
  return s;
}

class ViewMenu : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("work")));
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));
    QFile f(dir.filePath(QStringLiteral("som.sm")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(SomFile());
    f.close();
    gui = new Gui(nullptr, nullptr);
    gui->resize(900, 700);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
    ModalAnswer answer({ModalAnswer::ChooseFile(dir.filePath(QStringLiteral("som.sm")))});
    gui->AddDS();
    ASSERT_TRUE(answer.done());
  }
  void TearDown() override
  {
    delete gui;
    QDir::setCurrent(oldCwd);
  }

  template <class T> T* Child(const char* name)
  {
    return gui->findChild<T*>(QString::fromLatin1(name));
  }
  // "Render glyphs" on the Mapping page, then the events that follow.
  void RenderGlyphs()
  {
    gui->GetTabs()->setCurrentIndex(1);
    QPushButton* render = Child<QPushButton>("render button");
    ASSERT_NE(render, nullptr);
    ASSERT_TRUE(render->isEnabled());
    QTest::mouseClick(render, Qt::LeftButton);
    QTest::qWait(200);
  }
  // What the screen shows of the render view.
  QImage Shown()
  {
    QWidget* view = Renderer::GetMe()->GetWidget();
    const QPoint at = view->mapToGlobal(QPoint(0, 0));
    return view->screen()->grabWindow(0, at.x(), at.y(), view->width(), view->height()).toImage();
  }
  QAction* Action(const char* text)
  {
    for (QAction* a : gui->findChildren<QAction*>())
      if (a->text() == QLatin1String(text))
        return a;
    return nullptr;
  }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
};

int Differing(const QImage& a, const QImage& b)
{
  if (a.size() != b.size())
    return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// The second and later renders show their scene on the Visualization page
// at once, with no click or key in the view.
TEST_F(ViewMenu, EveryRenderShowsItsSceneWithoutInput)
{
  ConsoleCapture quiet;
  Child<QAbstractButton>("Umat")->click();
  RenderGlyphs();
  ASSERT_EQ(gui->GetTabs()->currentIndex(), 2);
  const QImage umatrix = Shown();
  {
    ModalAnswer answer({ModalAnswer::Accept()}); // the component chooser
    gui->GetTabs()->setCurrentIndex(1);
    Child<QAbstractButton>("ComponentPlane")->click();
    QTest::qWait(100);
  }
  RenderGlyphs();
  ASSERT_EQ(gui->GetTabs()->currentIndex(), 2);
  const QImage plane = Shown();
  EXPECT_GT(Differing(umatrix, plane), plane.width() * plane.height() / 50);
}

// Bounding box of the pixels that differ between two pictures of one size.
QRect Changed(const QImage& a, const QImage& b, const QRect& within)
{
  QRect box;
  for (int y = within.top(); y <= within.bottom(); ++y)
    for (int x = within.left(); x <= within.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        box |= QRect(x, y, 1, 1);
  return box;
}

// "Save view as image..." at 2x draws the legend at twice the size, once, and
// as sharp as the view: its key twice as tall and wide, not repeated in tiles.
TEST_F(ViewMenu, ViewSavedMagnifiedScalesTheLegend)
{
  ConsoleCapture quiet;
  gui->GetTabs()->setCurrentIndex(1);
  QTest::mouseClick(Child<QPushButton>("automatic button"), Qt::LeftButton);
  RenderGlyphs();
  Renderer* r = Renderer::GetMe();
  ASSERT_FALSE(r->GetLegend()->GetKeyLines().empty());
  vtkRenderWindow* window = r->GetRenderWindow();
  const QImage one = ViewSnapshot::Grab(window, 1);
  const QString png = dir.filePath(QStringLiteral("view.png"));
  {
    ModalAnswer answer({ModalAnswer::ChooseFile(png), ModalAnswer::EnterText("2x")});
    Action("Save view as image...")->trigger();
    ASSERT_TRUE(answer.done());
  }
  const QImage two = QImage(png).convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(two.size(), 2 * one.size());
  r->SetLegendVisible(false);
  const QImage oneBare = ViewSnapshot::Grab(window, 1);
  const QImage twoBare = ViewSnapshot::Grab(window, 2);
  r->SetLegendVisible(true);
  // The window is back at its size and shows what it showed.
  EXPECT_EQ(Differing(ViewSnapshot::Grab(window, 1), one), 0);

  // The key, top left; the bar with its title, bottom right.
  const QSize s = one.size();
  const QRect keyArea(0, 0, s.width() / 2, s.height() / 4);
  const QRect barArea(s.width() / 2, s.height() * 3 / 4, s.width() / 2, s.height() / 4);
  for (const QRect& area : {keyArea, barArea}) {
    const QRect small = Changed(one, oneBare, area);
    const QRect large = Changed(two, twoBare, QRect(area.topLeft() * 2, area.size() * 2));
    ASSERT_GT(small.height(), 10);
    EXPECT_NEAR(large.width(), 2.0 * small.width(), 0.1 * small.width() + 4);
    EXPECT_NEAR(large.height(), 2.0 * small.height(), 0.1 * small.height() + 4);
    EXPECT_NEAR(large.left(), 2.0 * small.left(), 6);
    EXPECT_NEAR(large.top(), 2.0 * small.top(), 6);
  }
  // Nothing of the legend anywhere else, as tiles would repeat it: every
  // pixel the legend changes at 2x lies at (near) twice a place it changes
  // at 1x.
  std::vector<bool> near(static_cast<size_t>(s.width() * s.height()), false);
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (one.pixel(x, y) != oneBare.pixel(x, y))
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx)
            if (x + dx >= 0 && y + dy >= 0 && x + dx < s.width() && y + dy < s.height())
              near[static_cast<size_t>((y + dy) * s.width() + x + dx)] = true;
  int changed = 0, elsewhere = 0;
  for (int y = 0; y < two.height(); ++y)
    for (int x = 0; x < two.width(); ++x)
      if (two.pixel(x, y) != twoBare.pixel(x, y)) {
        ++changed;
        elsewhere += !near[static_cast<size_t>((y / 2) * s.width() + x / 2)];
      }
  EXPECT_GT(changed, 3000);
  EXPECT_LT(elsewhere, changed / 100);
}

// The View menu: the legend on and off, the camera after a re-render, and
// three views, each shown on the Visualization page.
TEST_F(ViewMenu, ViewMenuSwitchesTheLegendAndMovesTheCamera)
{
  ConsoleCapture quiet;
  RenderGlyphs();
  Renderer* r = Renderer::GetMe();
  vtkCamera* camera = r->GetVTKRenderer()->GetActiveCamera();
  QAction* legend = Action("Show legend");
  QAction* keep = Action("Keep view on re-render");
  ASSERT_TRUE(legend && keep);
  EXPECT_TRUE(legend->isCheckable() && legend->isChecked());
  EXPECT_TRUE(keep->isCheckable() && keep->isChecked());

  const QImage with = Shown();
  legend->trigger();
  QTest::qWait(100);
  EXPECT_FALSE(r->GetLegendVisible());
  EXPECT_GT(Differing(with, Shown()), 500);
  legend->trigger();
  EXPECT_TRUE(r->GetLegendVisible());

  keep->trigger();
  EXPECT_FALSE(r->GetKeepViewOnRerender());
  keep->trigger();
  EXPECT_TRUE(r->GetKeepViewOnRerender());

  gui->GetTabs()->setCurrentIndex(1);
  Action("Top view")->trigger();
  EXPECT_EQ(gui->GetTabs()->currentIndex(), 2);
  double dop[3];
  camera->GetDirectionOfProjection(dop);
  EXPECT_NEAR(dop[1], -1.0, 1e-9);
  QTest::qWait(100);
  const QImage top = Shown();

  // Rendering again over the same SOM keeps the view the user chose.
  RenderGlyphs();
  camera->GetDirectionOfProjection(dop);
  EXPECT_NEAR(dop[1], -1.0, 1e-9);
  EXPECT_EQ(Differing(top, Shown()), 0);

  Action("Oblique view")->trigger();
  camera->GetDirectionOfProjection(dop);
  EXPECT_NEAR(dop[1], -std::sqrt(0.5), 1e-9);
  QTest::qWait(100);
  EXPECT_GT(Differing(top, Shown()), 1000);

  camera->Dolly(5.0);
  const double close = camera->GetDistance();
  Action("Reset view")->trigger();
  EXPECT_GT(camera->GetDistance(), 2 * close);
  camera->GetDirectionOfProjection(dop);
  EXPECT_NEAR(dop[1], -std::sqrt(0.5), 1e-9);
}
} // namespace
