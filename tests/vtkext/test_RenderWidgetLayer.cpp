// shoalmark-test: shows-windows (takes turns with the other window tests on the shared display)
#include "vtkext/RenderWidgetLayer.h"

#include <QTest>
#include <QVTKInteractor.h>
#include <QVTKOpenGLNativeWidget.h>
#include <QVBoxLayout>
#include <QWidget>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Each test makes its windows through VTK's own New(), so the factories have to be in place before
// the test body runs.
class RenderWidgetLayerTest : public ::testing::Test
{
protected:
  void SetUp() override { RenderWidgetLayer::RegisterFactories(); }
};

TEST_F(RenderWidgetLayerTest, FactoriesGiveQtHostedKindsAndRegisterOnce)
{
  // A second call on top of the one in SetUp; the kinds handed out must stay the same.
  RenderWidgetLayer::RegisterFactories();
  auto window = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());
  auto iren = vtkSmartPointer<vtkRenderWindowInteractor>::Take(vtkRenderWindowInteractor::New());
  EXPECT_TRUE(vtkGenericOpenGLRenderWindow::SafeDownCast(window));
  EXPECT_TRUE(QVTKInteractor::SafeDownCast(iren));
  // No parent was set, so nothing else would delete this widget.
  delete RenderWidgetLayer::WidgetFor(window);
}

TEST_F(RenderWidgetLayerTest, WidgetGetsTheParentGivenBeforeOrAfterTheWindow)
{
  // Declared before the windows and so destroyed after them; it deletes both widgets as its
  // children.
  QWidget frame;
  RenderWidgetLayer::SetNextParent(&frame);
  auto before = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());

  // The parent given above went to the first window, so this one is made without any.
  auto after = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());
  // The window exists already, yet its widget must still end up under the frame.
  RenderWidgetLayer::SetNextParent(&frame);

  for (vtkRenderWindow* window : { before.Get(), after.Get() })
  {
    auto* widget = qobject_cast<QVTKOpenGLNativeWidget*>(RenderWidgetLayer::WidgetFor(window));
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->parentWidget(), &frame);
    EXPECT_EQ(widget->renderWindow(), window);
  }
  EXPECT_NE(RenderWidgetLayer::WidgetFor(before), RenderWidgetLayer::WidgetFor(after));

  // The parent is used once: the next window's widget has none.
  auto third = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());
  // Without a parent the widget belongs to the test, hence the unique_ptr.
  std::unique_ptr<QWidget> own(RenderWidgetLayer::WidgetFor(third));
  ASSERT_TRUE(own);
  EXPECT_FALSE(own->parentWidget());
}

TEST_F(RenderWidgetLayerTest, EntryGoesWithTheWidget)
{
  auto window = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());
  QWidget* widget = RenderWidgetLayer::WidgetFor(window);
  ASSERT_TRUE(widget);
  delete widget;
  // The window is still alive, but asking again must give null, neither the deleted widget nor a
  // new one.
  EXPECT_EQ(RenderWidgetLayer::WidgetFor(window), nullptr);
  EXPECT_EQ(RenderWidgetLayer::WidgetFor(nullptr), nullptr);
}

TEST_F(RenderWidgetLayerTest, WidgetGivenAnotherWindowNoLongerHostsTheFirst)
{
  // A raw pointer, because the test drops its own reference by hand to leave the widget as the
  // holder.
  vtkRenderWindow* first = vtkRenderWindow::New();
  auto* widget = qobject_cast<QVTKOpenGLNativeWidget*>(RenderWidgetLayer::WidgetFor(first));
  ASSERT_TRUE(widget);
  std::unique_ptr<QWidget> owner(widget);
  first->Delete(); // the widget still holds it

  vtkNew<vtkGenericOpenGLRenderWindow> other;
  widget->setRenderWindow(other.Get()); // the first window goes away here
  // The new window was made directly and handed to the widget, so the layer has no entry for it.
  EXPECT_EQ(RenderWidgetLayer::WidgetFor(other), nullptr);

  // A new window may land at the address the first one had. An entry left behind under that
  // address would then hand out the old widget.
  auto later = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());
  std::unique_ptr<QWidget> laterWidget(RenderWidgetLayer::WidgetFor(later));
  ASSERT_TRUE(laterWidget);
  EXPECT_NE(laterWidget.get(), widget);
}

TEST_F(RenderWidgetLayerTest, ShownWidgetDrawsTheSceneThatReadsBack)
{
  QWidget frame;
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  RenderWidgetLayer::SetNextParent(&frame);
  auto window = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());
  QWidget* widget = RenderWidgetLayer::WidgetFor(window);
  ASSERT_TRUE(widget);
  layout->addWidget(widget);

  vtkNew<vtkRenderer> renderer;
  // There are no actors, so pure red should fill the whole view and the centre pixel is enough to
  // check.
  renderer->SetBackground(1.0, 0.0, 0.0);
  window->AddRenderer(renderer);

  frame.resize(300, 300);
  frame.show();
  // The widget can only draw once it is on screen and has its OpenGL context, so the render waits
  // for this.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  ASSERT_TRUE(widget->isVisible());
  window->Render();

  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(window);
  grab->ReadFrontBufferOff();
  grab->Update();
  vtkImageData* image = grab->GetOutput();
  int dims[3];
  image->GetDimensions(dims);
  // Only a lower bound: the widget must have taken its size from the frame, while the exact pixel
  // count may depend on display scaling.
  EXPECT_GT(dims[0], 100);
  EXPECT_GT(dims[1], 100);
  // Points at the three colour bytes of the middle pixel, (150, 150) in a 300 by 300 image.
  auto* rgb = static_cast<unsigned char*>(image->GetScalarPointer(dims[0] / 2, dims[1] / 2, 0));
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 0);
}

TEST_F(RenderWidgetLayerTest, KeysReachTheInteractorTheWindowWasGiven)
{
  QWidget frame;
  auto* layout = new QVBoxLayout(&frame);
  RenderWidgetLayer::SetNextParent(&frame);
  auto window = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());
  auto iren = vtkSmartPointer<vtkRenderWindowInteractor>::Take(vtkRenderWindowInteractor::New());
  // Set before the widget is fetched; the key must arrive at this very interactor.
  window->SetInteractor(iren);
  vtkNew<vtkRenderer> renderer;
  window->AddRenderer(renderer);
  QWidget* widget = RenderWidgetLayer::WidgetFor(window);
  ASSERT_TRUE(widget);
  layout->addWidget(widget);

  // The interactor was never initialised: the widget still feeds it.
  int presses = 0;
  vtkNew<vtkCallbackCommand> count;
  count->SetClientData(&presses);
  // The counter is reached through the client data, since a VTK callback cannot capture.
  count->SetCallback([](vtkObject*, unsigned long, void* data, void*) { ++*static_cast<int*>(data); });
  iren->AddObserver(vtkCommand::KeyPressEvent, count);

  frame.resize(300, 300);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  QTest::keyClick(widget, Qt::Key_X);
  // Exactly one: a click is a press and a release, and the press must not be delivered twice.
  EXPECT_EQ(presses, 1);
  // No Shift is held, so the key code is the small letter.
  EXPECT_EQ(iren->GetKeyCode(), 'x');
}

} // namespace
