// The pick panel beside the view on the Visualization page: a real click on
// a fish in the main window's view shows the fish's tuple and node there,
// as text a person can select and copy; Escape in the view brings the hint back.
#include "data/DSContainer.h"
#include "scene/PickReport.h"
#include "scene/Renderer.h"
#include "scene/ScenePicker.h"
#include "state/Settings.h"
#include "gui/Gui.h"
#include "gui/PickPanel.h"
#include "support/ConsoleCapture.h"
#include "support/ScenePoints.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <memory>
#include <string>

namespace {

// Fills an array with repeatable values from 0 to 0.9 times scale. For tuple 2, component 1 the
// sum is 14 + 3 = 17, its last digit 7, so the value is 0.7 * scale. Tuples repeat after ten rows,
// so the nine nodes of the map below all differ while tuples 0 and 10 of the data are equal.
vtkSmartPointer<vtkFloatArray> Array(const char* name, int components, int tuples, float scale)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name);
  a->SetNumberOfComponents(components);
  // Needs the component count set first, and allocates the storage that SetTypedComponent then
  // writes without growing the array.
  a->SetNumberOfTuples(tuples);
  for (int k = 0; k < tuples; ++k)
    for (int c = 0; c < components; ++c)
      a->SetTypedComponent(k, c, static_cast<float>((k * 7 + c * 3) % 10) / 10.0f * scale);
  return a;
}

// Runs the whole main window in a temporary working directory, so files written under relative
// paths land there and not in the directory the tests were started from.
class PickPanelTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
      ConsoleCapture quiet;
      gui = new Gui(nullptr, nullptr);
    }
    gui->setObjectName(QStringLiteral("kelpmoor"));
    gui->resize(900, 700);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
    gui->activateWindow();
    // Keyboard focus exists only in an active window, and the test later relies on
    // QApplication::focusWidget().
    ASSERT_TRUE(QTest::qWaitForWindowActive(gui));
    panel = gui->findChild<QPlainTextEdit*>(QStringLiteral("pick panel"));
  }
  void TearDown() override
  {
    {
      ConsoleCapture quiet;
      delete gui;
    }
    // Leaves the temporary directory before the dir member is destroyed and removes it.
    QDir::setCurrent(oldCwd);
  }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
  // Owned by the window, so it goes with gui and is never deleted on its own.
  QPlainTextEdit* panel = nullptr;
};

TEST_F(PickPanelTest, ClickOnAFishShowsItsTupleAndNodeBesideTheView)
{
  ASSERT_NE(panel, nullptr);
  Renderer* r = Renderer::GetMe();
  QWidget* view = r->GetWidget();
  // Widgets on a tab page that is not current are not visible, so the page is opened before the
  // layout is checked.
  gui->GetTabs()->setCurrentIndex(2);
  QTest::qWait(50);
  // Beside the view, on the same page, with the hint while nothing is picked.
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->parentWidget(), view->parentWidget());
  const QRect viewBox(view->mapTo(gui, QPoint(0, 0)), view->size());
  const QRect panelBox(panel->mapTo(gui, QPoint(0, 0)), panel->size());
  // Both boxes are in window coordinates and so can be compared: the panel starts at or beyond the
  // view's right edge, and the next two checks make it span the view's vertical centre.
  EXPECT_GE(panelBox.left(), viewBox.right());
  EXPECT_LT(panelBox.top(), viewBox.center().y());
  EXPECT_GT(panelBox.bottom(), viewBox.center().y());
  EXPECT_EQ(panel->toPlainText(), QString::fromLatin1(PickReport::Hint()) + PickPanel::Guide());
  EXPECT_TRUE(panel->isReadOnly());
  EXPECT_TRUE(panel->textInteractionFlags() & Qt::TextSelectableByMouse);

  {
    ConsoleCapture quiet;
    DSContainer* store = DSContainer::GetMe();
    // Nine tuples fill the 3 by 3 grid, and both arrays have four components, so data tuples can
    // be compared with map nodes.
    store->AddDS(Array("map", 4, 9, 1.0f), 3, 3, SOM);
    store->AddDS(Array("tuples", 4, 20, 0.9f), DATA);
    Settings set;
    set.setVisType(1);
    set.setSomDS("map");
    set.setDataset("tuples");
    set.setMapping(0, 12);
    r->Render(&set);
  }
  // The view is turned before the spots are collected. The same spot.at serves both clicks below,
  // so the view must not move between them.
  LookDown(r);
  const std::vector<FishSpot> spots = FreeFishSpots(r);
  ASSERT_FALSE(spots.empty());
  const FishSpot& spot = spots.front();
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, spot.at);

  const ScenePick& pick = r->GetPick();
  ASSERT_EQ(pick.what, ScenePick::Fish);
  ASSERT_EQ(pick.node, spot.node);
  const QString text = panel->toPlainText();
  // Node numbers run along rows three wide: node 5 is shown as (2, 1), from 5 % 3 and 5 / 3.
  const QString node = QStringLiteral("node (%1, %2)").arg(spot.node % 3).arg(spot.node / 3);
  EXPECT_TRUE(text.contains(node)) << text.toStdString();
  // The line breaks on both sides force a full match; without them tuple 1 would also be found in
  // "tuple 12".
  EXPECT_TRUE(text.contains(QStringLiteral("\ntuple %1\n").arg(pick.fish.tuple)))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("[12 red]"))) << text.toStdString();

  // The click gave the view the keys: Escape there clears the pick.
  EXPECT_EQ(QApplication::focusWidget(), view);
  // Sent to whichever widget has the focus, as a real key press would be, so it also depends on
  // the click having moved the focus to the view.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(panel->toPlainText(), QString::fromLatin1(PickReport::Hint()) + PickPanel::Guide());

  // Picked again, then selected in the panel and copied, as a person would.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, spot.at);
  EXPECT_EQ(panel->toPlainText(), text);
  // A text edit is a scroll area and receives mouse events in its viewport, so the click goes
  // there, while the focus lands on the panel itself.
  QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(QApplication::focusWidget(), panel);
  QTest::keyClick(panel, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(panel, Qt::Key_C, Qt::ControlModifier);
  // Select all and copy must work although the panel is read-only, and the copy must equal the
  // full text, not just one line.
  EXPECT_EQ(QApplication::clipboard()->text(), text);
  EXPECT_TRUE(gui->isVisible()) << "Escape closed the window";
}

} // namespace
