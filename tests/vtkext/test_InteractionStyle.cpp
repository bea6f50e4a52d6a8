// shoalmark-test: shows-windows (takes turns with the other window tests on the shared display)
#include "vtkext/vtkMyInteractorStyleTerrain.h"
#include "vtkext/RenderWidgetLayer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkIndent.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkUnsignedCharArray.h>
#include <vtkVersion.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Lets the test see whether a style switched its animation mode on.
template <typename Style>
class Probe : public Style
{
public:
  // Made with a plain new, so the object factory is not asked; that is why StyleOverride below can
  // use this function as its creator. The caller owns the one reference, which the tests hand to
  // Take.
  static Probe* New()
  {
    auto* probe = new Probe;
    probe->InitializeObjectBase();
    return probe;
  }
  // AnimState is a protected member of the VTK style, so only a derived class can hand it out.
  int Animation() const { return this->AnimState; }
};

using CameraState = std::array<double, 9>;

// A sphere in a real Qt-hosted window with the given style on its interactor.
struct Scene
{
  // The order matters: the factories and the parent must be set before the window is made, and the
  // widget is fetched only once the window has its renderer and interactor. The camera is posed
  // before the first render, so each scene starts from the same view.
  explicit Scene(vtkInteractorStyle* style)
  {
    RenderWidgetLayer::RegisterFactories();
    RenderWidgetLayer::SetNextParent(&frame);
    window = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());
    // A local is enough: the window keeps its own reference to the interactor, and the interactor
    // keeps one to the style.
    auto iren = vtkSmartPointer<vtkRenderWindowInteractor>::Take(vtkRenderWindowInteractor::New());
    iren->SetInteractorStyle(style);
    window->AddRenderer(renderer);
    window->SetInteractor(iren);
    widget = RenderWidgetLayer::WidgetFor(window);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);

    vtkNew<vtkSphereSource> sphere;
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(sphere->GetOutputPort());
    vtkNew<vtkActor> actor;
    actor->SetMapper(mapper);
    renderer->AddActor(actor);
    renderer->SetBackground(0.1, 0.2, 0.4);
    renderer->ResetCamera();
    // Off to one side and far away, so that a reset shows.
    renderer->GetActiveCamera()->Azimuth(30);
    renderer->GetActiveCamera()->Elevation(20);
    // Dolly divides the distance by its argument, so 0.3 puts the camera about 3.3 times as far
    // out as ResetCamera did.
    renderer->GetActiveCamera()->Dolly(0.3);

    frame.resize(300, 300);
    frame.show();
    // Only recorded here, because GoogleTest's ASSERT macros cannot be used in a constructor. Each
    // test asserts it before it touches the scene.
    exposed = QTest::qWaitForWindowExposed(&frame);
    window->Render();
  }

  // Packs the pose into nine numbers: position in 0 to 2, focal point in 3 to 5, view up in 6 to
  // 8. The index in a failure message therefore tells which part moved.
  CameraState Camera()
  {
    vtkCamera* c = renderer->GetActiveCamera();
    CameraState s;
    c->GetPosition(s.data());
    c->GetFocalPoint(s.data() + 3);
    c->GetViewUp(s.data() + 6);
    return s;
  }

  // Renders first and then reads the pixels, so the result shows the scene as it is now, whether
  // or not the last event caused a redraw itself.
  std::vector<unsigned char> Frame()
  {
    window->Render();
    vtkNew<vtkWindowToImageFilter> grab;
    grab->SetInput(window);
    // Reads the back buffer, where the picture was just drawn, rather than what is on display.
    grab->ReadFrontBufferOff();
    grab->Update();
    vtkUnsignedCharArray* pixels =
      vtkUnsignedCharArray::SafeDownCast(grab->GetOutput()->GetPointData()->GetScalars());
    // Copied out, because the array belongs to the filter's output and goes away with it on
    // return.
    return std::vector<unsigned char>(pixels->GetPointer(0),
      pixels->GetPointer(0) + pixels->GetNumberOfValues());
  }

  void Key(char key) { QTest::keyClick(widget, key); }

  // One notch of the wheel over the middle of the view, forward or back.
  void Wheel(int notches)
  {
    const QPointF at(150, 150);
    // Qt gives wheel angles in eighths of a degree and a usual notch is 15 degrees, hence 120; -1
    // sends -120 for one notch back.
    QWheelEvent wheel(at, widget->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
  }

  // Sends a press, four evenly spaced moves and a release straight to the widget, so the style has
  // handled them all on return. From (150, 150) to (190, 120) the second move lands on (170, 135)
  // and the fourth exactly on the end point.
  void Drag(QPoint from, QPoint to)
  {
    QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    for (int step = 1; step <= 4; ++step)
    {
      QPoint at = from + (to - from) * step / 4;
      // For a move Qt names no button as the cause; the one being held goes into the buttons
      // argument. At the release it is the other way round.
      QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(widget, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
  }

  // Declared first and so destroyed last: the scene lets go of its renderer and window before the
  // frame deletes its child widget.
  QWidget frame;
  vtkSmartPointer<vtkRenderWindow> window;
  vtkNew<vtkRenderer> renderer;
  QWidget* widget = nullptr;
  bool exposed = false;
};

// Reports each value that differs, with its index, instead of stopping at the first.
void ExpectSameCamera(const CameraState& a, const CameraState& b, const char* what)
{
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_NEAR(a[i], b[i], 1e-9) << what << " value " << i;
}

// A plain yes or no for tests that expect a change. The tolerance is wider than in
// ExpectSameCamera, so rounding alone does not count as movement.
bool SameCamera(const CameraState& a, const CameraState& b)
{
  for (size_t i = 0; i < a.size(); ++i)
    if (std::abs(a[i] - b[i]) > 1e-6)
      return false;
  return true;
}

TEST(InteractionStyle, FollowsVtkConventions)
{
  vtkSmartPointer<vtkMyInteractorStyleTerrain> style =
    vtkSmartPointer<vtkMyInteractorStyleTerrain>::Take(vtkMyInteractorStyleTerrain::New());
  EXPECT_STREQ(style->GetClassName(), "vtkMyInteractorStyleTerrain");
  EXPECT_TRUE(style->IsA("vtkMyInteractorStyleTerrain"));
  EXPECT_TRUE(style->IsA("vtkInteractorStyleTerrain"));
  EXPECT_TRUE(style->IsA("vtkInteractorStyle"));
  EXPECT_FALSE(style->IsA("vtkInteractorStyleTrackballCamera"));
  vtkInteractorStyle* asBase = style;
  EXPECT_EQ(vtkMyInteractorStyleTerrain::SafeDownCast(asBase), style.Get());
  vtkNew<vtkInteractorStyleTerrain> plain;
  EXPECT_EQ(vtkMyInteractorStyleTerrain::SafeDownCast(plain), nullptr);
  // NewInstance returns an owned reference typed as the base class; the class name shows that the
  // real type was kept.
  vtkSmartPointer<vtkObject> another = vtkSmartPointer<vtkObject>::Take(style->NewInstance());
  EXPECT_STREQ(another->GetClassName(), "vtkMyInteractorStyleTerrain");

  std::ostringstream revisions;
  style->CollectRevisions(revisions);
  // An exact match: one line for this class and none for its base classes.
  EXPECT_EQ(revisions.str(), "vtkMyInteractorStyleTerrain $Revision: 1.6 $\n");

  // What the base style prints, apart from the objects' modification times.
  auto printed = [](vtkObject* object) {
    std::ostringstream text;
    object->PrintSelf(text, vtkIndent());
    std::istringstream lines(text.str());
    std::string kept;
    for (std::string line; std::getline(lines, line);)
      if (line.find("Modified Time:") == std::string::npos)
        kept += line + "\n";
    return kept;
  };
  // The lines are compared as a whole, so the subclass may neither add nor drop any output of its
  // own.
  EXPECT_EQ(printed(style), printed(plain));
}

// An override registered for the class name is what New() hands out.
class StyleOverride : public vtkObjectFactory
{
public:
  static StyleOverride* New()
  {
    auto* factory = new StyleOverride;
    factory->InitializeObjectBase();
    return factory;
  }
  // RegisterFactory compares this string with the version of the running library and warns when
  // they differ.
  const char* GetVTKSourceVersion() override { return VTK_SOURCE_VERSION; }
  const char* GetDescription() override { return "test override"; }

protected:
  StyleOverride()
  {
    // The name is the key New() looks up, and the 1 switches the override on from the start.
    RegisterOverride("vtkMyInteractorStyleTerrain", "Probe", "test", 1,
      []() -> vtkObject* { return Probe<vtkMyInteractorStyleTerrain>::New(); });
  }
};

TEST(InteractionStyle, NewAsksTheObjectFactoryFirst)
{
  vtkNew<StyleOverride> factory;
  vtkObjectFactory::RegisterFactory(factory);
  auto overridden = vtkSmartPointer<vtkMyInteractorStyleTerrain>::Take(vtkMyInteractorStyleTerrain::New());
  // Taken out before the second New(), which must then give the plain class, and so that later
  // tests do not get probes. The object already made lives on.
  vtkObjectFactory::UnRegisterFactory(factory);
  auto plain = vtkSmartPointer<vtkMyInteractorStyleTerrain>::Take(vtkMyInteractorStyleTerrain::New());
  // Probe declares no VTK type name of its own, so GetClassName could not tell the two apart;
  // dynamic_cast can.
  EXPECT_TRUE(dynamic_cast<Probe<vtkMyInteractorStyleTerrain>*>(overridden.Get()));
  EXPECT_FALSE(dynamic_cast<Probe<vtkMyInteractorStyleTerrain>*>(plain.Get()));
}

TEST(InteractionStyle, MKeyOnlyRedraws)
{
  auto style = vtkSmartPointer<Probe<vtkMyInteractorStyleTerrain>>::Take(
    Probe<vtkMyInteractorStyleTerrain>::New());
  Scene scene(style);
  ASSERT_TRUE(scene.exposed);
  const CameraState camera = scene.Camera();
  const std::vector<unsigned char> frame = scene.Frame();
  // Checked after every press, because a toggle would be back to off after the second one and go
  // unnoticed.
  for (char key : { 'm', 'M', 'm' })
  {
    scene.Key(key);
    ExpectSameCamera(scene.Camera(), camera, "after m");
    EXPECT_EQ(style->Animation(), VTKIS_ANIM_OFF);
  }
  // Byte for byte the same picture, with nothing added to the scene or left behind in it.
  EXPECT_EQ(scene.Frame(), frame);
}

TEST(InteractionStyle, BaseStyleWouldAnimateOnM)
{
  // What the m key is kept from doing.
  auto style =
    vtkSmartPointer<Probe<vtkInteractorStyleTerrain>>::Take(Probe<vtkInteractorStyleTerrain>::New());
  Scene scene(style);
  ASSERT_TRUE(scene.exposed);
  scene.Key('m');
  EXPECT_EQ(style->Animation(), VTKIS_ANIM_ON);
  scene.Key('m');
  EXPECT_EQ(style->Animation(), VTKIS_ANIM_OFF);
}

TEST(InteractionStyle, RKeyStillResetsTheCamera)
{
  vtkNew<vtkMyInteractorStyleTerrain> style;
  Scene scene(style);
  ASSERT_TRUE(scene.exposed);
  const CameraState before = scene.Camera();
  const std::vector<unsigned char> frame = scene.Frame();
  scene.Key('r');
  const CameraState reset = scene.Camera();
  // The scene starts about 3.3 times too far away, so a reset that worked has to move the camera.
  EXPECT_FALSE(SameCamera(reset, before));
  // A reset camera stays where a second reset puts it.
  scene.renderer->ResetCamera();
  ExpectSameCamera(scene.Camera(), reset, "reset twice");
  // Frame() renders by itself, so this proves that the picture changed, not that the key caused
  // the redraw.
  EXPECT_NE(scene.Frame(), frame);
}

TEST(InteractionStyle, OtherKeysAndMouseActAsInTheBaseStyle)
{
  vtkNew<vtkMyInteractorStyleTerrain> mine;
  vtkNew<vtkInteractorStyleTerrain> base;
  std::vector<CameraState> cameras;
  std::vector<int> actors;
  std::vector<std::vector<unsigned char>> frames;
  // Both styles get the same script in a fresh scene each; index 0 of the vectors is the derived
  // style, index 1 the base. A failed ASSERT leaves the test, so the indexing after the loop finds
  // both entries.
  for (vtkInteractorStyle* style : { static_cast<vtkInteractorStyle*>(mine), static_cast<vtkInteractorStyle*>(base.Get()) })
  {
    Scene scene(style);
    ASSERT_TRUE(scene.exposed);
    const CameraState start = scene.Camera();
    scene.Drag(QPoint(150, 150), QPoint(190, 120));
    EXPECT_FALSE(SameCamera(scene.Camera(), start)) << "the drag moved nothing";
    scene.Key('l');
    actors.push_back(scene.renderer->GetActors()->GetNumberOfItems());
    cameras.push_back(scene.Camera());
    frames.push_back(scene.Frame());
  }
  ExpectSameCamera(cameras[0], cameras[1], "mine versus base");
  // The sphere and the latitude and longitude lines that "l" adds. Without the fixed number, two
  // styles that both ignored the key would pass too.
  EXPECT_EQ(actors[0], 2);
  EXPECT_EQ(actors[0], actors[1]);
  EXPECT_EQ(frames[0], frames[1]);
}

// Clicks (press and release within the tolerance, however the pointer went
// in between) and "p" ask for a pick at the pointer, Escape for clearing it;
// drags only turn the camera, and no key asked for here ends the program.
TEST(InteractionStyle, ClicksAndPAskForAPickEscapeForClearing)
{
  vtkNew<vtkMyInteractorStyleTerrain> style;
  Scene scene(style);
  ASSERT_TRUE(scene.exposed);
  struct Heard
  {
    std::vector<std::array<int, 2>> picks;
    int clears = 0;
    int exits = 0;
  } heard;
  vtkNew<vtkCallbackCommand> listen;
  listen->SetClientData(&heard);
  // VTK takes a plain function pointer, so the lambda captures nothing and reaches the record
  // through the client data. The pick position comes as two ints in the call data and is copied at
  // once. Only three events are observed, so the last branch can only be the exit.
  listen->SetCallback([](vtkObject*, unsigned long event, void* client, void* call) {
    auto* h = static_cast<Heard*>(client);
    if (event == vtkMyInteractorStyleTerrain::PickRequestEvent)
      h->picks.push_back({ static_cast<int*>(call)[0], static_cast<int*>(call)[1] });
    else if (event == vtkMyInteractorStyleTerrain::ClearPickEvent)
      ++h->clears;
    else
      ++h->exits;
  });
  style->AddObserver(vtkMyInteractorStyleTerrain::PickRequestEvent, listen);
  style->AddObserver(vtkMyInteractorStyleTerrain::ClearPickEvent, listen);
  // The exit is announced by the interactor, not by the style. With an observer in place VTK
  // raises the event instead of ending the application.
  scene.window->GetInteractor()->AddObserver(vtkCommand::ExitEvent, listen);
  const int height = scene.window->GetSize()[1];

  struct Case
  {
    QPoint press, via, release;
    bool pick;
  };
  // The second row ends 3 pixels off on both axes, about 4.2 along the diagonal, and still counts,
  // so the tolerance applies to each axis. The last row differs from the first only in its middle
  // point, 40 pixels to the side, and expects no pick.
  const Case cases[] = {
    { { 100, 120 }, { 100, 120 }, { 100, 120 }, true },
    { { 100, 120 }, { 102, 121 }, { 103, 117 }, true },   // within 3 pixels
    { { 100, 120 }, { 102, 121 }, { 104, 120 }, false },  // 4 pixels
    { { 100, 120 }, { 140, 100 }, { 100, 120 }, false },  // away and back
  };
  for (const Case& c : cases)
  {
    heard.picks.clear();
    const CameraState before = scene.Camera();
    QTest::mousePress(scene.widget, Qt::LeftButton, Qt::NoModifier, c.press);
    QMouseEvent move(QEvent::MouseMove, c.via, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(scene.widget, &move);
    QTest::mouseRelease(scene.widget, Qt::LeftButton, Qt::NoModifier, c.release);
    ASSERT_EQ(heard.picks.size(), c.pick ? 1u : 0u) << c.release.x() << " " << c.release.y();
    if (c.pick)
    {
      EXPECT_EQ(heard.picks[0][0], c.release.x());
      // Qt counts rows from the top, VTK from the bottom. In a window 300 pixels high, a release
      // at y 117 is expected as 182.
      EXPECT_EQ(heard.picks[0][1], height - 1 - c.release.y());
    }
    if (c.via == c.press)
      ExpectSameCamera(scene.Camera(), before, "a click");
    // True only for the last case. In the two middle ones the pointer strays by 2 pixels, and
    // nothing is claimed about the camera.
    if (c.via.x() - c.press.x() > 10)
    {
      EXPECT_FALSE(SameCamera(scene.Camera(), before)) << "the drag did not turn the camera";
    }
  }

  heard.picks.clear();
  // Over the sphere, which the base style would outline.
  QMouseEvent hover(QEvent::MouseMove, QPoint(150, 160), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // The "p" key brings no position with it, so this move with no button held sets the point that
  // must be reported: (150, 139) at a height of 300.
  QApplication::sendEvent(scene.widget, &hover);
  scene.Key('p');
  ASSERT_EQ(heard.picks.size(), 1u);
  EXPECT_EQ(heard.picks[0][0], 150);
  EXPECT_EQ(heard.picks[0][1], height - 1 - 160);
  QTest::keyClick(scene.widget, Qt::Key_Escape);
  EXPECT_EQ(heard.clears, 1);
  EXPECT_EQ(heard.exits, 0);
  // The base style's pick outline (on "p") is not drawn.
  EXPECT_EQ(scene.renderer->GetActors()->GetNumberOfItems(), 1);
}

// The wheel moves the camera towards the focal point (forward) and back,
// the same way for every notch; the terrain style alone leaves it be.
TEST(InteractionStyle, WheelZooms)
{
  vtkNew<vtkMyInteractorStyleTerrain> mine;
  Scene scene(mine);
  ASSERT_TRUE(scene.exposed);
  vtkCamera* camera = scene.renderer->GetActiveCamera();
  const double distance = camera->GetDistance();
  double dop[3];
  camera->GetDirectionOfProjection(dop);
  const std::vector<unsigned char> frame = scene.Frame();
  scene.Wheel(1);
  // A notch forward divides the distance by the factor and a notch back multiplies by it.
  EXPECT_NEAR(camera->GetDistance(), distance / vtkMyInteractorStyleTerrain::GetWheelFactor(),
              1e-9);
  EXPECT_NE(scene.Frame(), frame);
  scene.Wheel(1);
  scene.Wheel(-1);
  // Two forward and one back must equal one forward, so the steps are ratios that cancel whatever
  // the current distance is.
  EXPECT_NEAR(camera->GetDistance(), distance / vtkMyInteractorStyleTerrain::GetWheelFactor(),
              1e-9);
  scene.Wheel(-1);
  EXPECT_NEAR(camera->GetDistance(), distance, 1e-9);
  double after[3];
  // The zoom may only slide the camera along its line of sight, never turn it.
  camera->GetDirectionOfProjection(after);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(after[k], dop[k], 1e-9);

  vtkNew<vtkInteractorStyleTerrain> base;
  Scene plain(base);
  ASSERT_TRUE(plain.exposed);
  const double before = plain.renderer->GetActiveCamera()->GetDistance();
  plain.Wheel(1);
  EXPECT_DOUBLE_EQ(plain.renderer->GetActiveCamera()->GetDistance(), before);
}

// Looking straight down with the view up on the ground (the top view),
// dragging turns the map about the vertical as from any other view: the
// view up becomes the world's, and a drag upwards tilts the map.
TEST(InteractionStyle, DraggingFromStraightDownTurnsAboutTheVertical)
{
  vtkNew<vtkMyInteractorStyleTerrain> mine;
  Scene scene(mine);
  ASSERT_TRUE(scene.exposed);
  vtkCamera* camera = scene.renderer->GetActiveCamera();
  camera->SetFocalPoint(0, 0, 0);
  camera->SetPosition(0, 5, 0);
  // The view up cannot be the vertical here, as it would be parallel to the line of sight.
  camera->SetViewUp(0, 0, -1);
  // The camera was placed by hand, so the clipping planes must be fitted to the sphere again.
  scene.renderer->ResetCameraClippingRange();
  scene.Drag(QPoint(150, 150), QPoint(170, 150));
  double up[3], dop[3];
  camera->GetViewUp(up);
  camera->GetDirectionOfProjection(dop);
  EXPECT_NEAR(up[1], 1.0, 1e-9);
  // Less than about 8 degrees from straight down.
  EXPECT_LT(dop[1], -0.99); // still looking down
  scene.Drag(QPoint(150, 150), QPoint(150, 100));
  camera->GetDirectionOfProjection(dop);
  // More than about 18 degrees from straight down.
  EXPECT_GT(dop[1], -0.95); // tilted
  // With the view up along the line of sight the cross product is zero, and normalising it
  // carelessly would give NaN.
  for (double v : dop)
    EXPECT_TRUE(std::isfinite(v));
}

} // namespace
