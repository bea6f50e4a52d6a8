// shoalmark-test: shows-windows (takes turns with the other window tests on the shared display)
// "Keep view on re-render" across a change of scale: the same map drawn as
// data clouds (type 1, nodes about 65 apart) and as single glyphs (type 0,
// 16 apart). The camera the user moved keeps its place while the scene keeps
// its size; when the scene grows or shrinks by more than a factor of two, the
// whole new scene is fitted into the view from the direction the camera
// looked in, instead of shrinking into a corner or overflowing the view.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <QFrame>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Grid.h"
#include "scene/Renderer.h"
#include "state/Settings.h"
#include "support/ConsoleCapture.h"

namespace {

vtkSmartPointer<vtkFloatArray> Array(const char* name, int tuples, int components)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name);
  a->SetNumberOfComponents(components);
  a->SetNumberOfTuples(tuples);
  for (int t = 0; t < tuples; ++t)
    for (int c = 0; c < components; ++c)
      a->SetTypedComponent(t, c, static_cast<float>((t * 13 + c * 29) % 41) / 41.0f);
  return a;
}

// Where a world point appears in the view: -1 to 1 across it and up it.
std::array<double, 2> InView(vtkRenderer* ren, const double p[3])
{
  ren->SetWorldPoint(p[0], p[1], p[2], 1.0);
  ren->WorldToView();
  const double* v = ren->GetViewPoint();
  return {{v[0], v[1]}};
}

// How much of the view the scene's fish span (2: from edge to edge, across
// or up), and how many of them are not wholly in the view.
struct Framing
{
  double lo[2] = {1e300, 1e300};
  double hi[2] = {-1e300, -1e300};
  int outside = 0;
  double Span() const { return std::max(hi[0] - lo[0], hi[1] - lo[1]); }
};
Framing Frame(Renderer* r)
{
  vtkRenderer* ren = r->GetVTKRenderer();
  Framing f;
  for (int i = 0; i < r->GetNumberOfGlyphs(); ++i) {
    vtkActorCollection* actors = r->GetGlyph(i)->GetActors();
    actors->InitTraversal();
    while (vtkActor* actor = actors->GetNextActor()) {
      const double* b = actor->GetBounds();
      bool in = true;
      for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {b[corner & 1], b[2 + ((corner >> 1) & 1)], b[4 + ((corner >> 2) & 1)]};
        const auto v = InView(ren, p);
        for (int k = 0; k < 2; ++k) {
          f.lo[k] = std::min(f.lo[k], v[k]);
          f.hi[k] = std::max(f.hi[k], v[k]);
        }
        in = in && std::abs(v[0]) <= 1.0 && std::abs(v[1]) <= 1.0;
      }
      f.outside += !in;
    }
  }
  return f;
}

std::array<double, 3> Direction(vtkCamera* camera)
{
  std::array<double, 3> d;
  camera->GetDirectionOfProjection(d.data());
  return d;
}

class KeepViewRefit : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ConsoleCapture quiet;
    frame = std::make_unique<QFrame>();
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(0, 0, 0, 0);
    renderer = Renderer::Create(frame.get());
    ASSERT_NE(renderer, nullptr);
    layout->addWidget(renderer->GetWidget());
    frame->resize(400, 300);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    DSContainer* store = DSContainer::GetMe();
    store->AddDS(Array("map", 16, 3), 4, 4, SOM);
    store->AddDS(Array("tuples", 1000, 3), DATA);
  }
  void TearDown() override
  {
    ConsoleCapture quiet;
    Renderer::Delete();
    frame.reset();
    DSContainer::Delete();
  }
  void Draw(int type)
  {
    Settings set;
    set.setVisType(type);
    set.setSomDS("map");
    set.setDataset("tuples");
    set.setMapping(0, 12);
    ConsoleCapture quiet;
    renderer->Render(&set);
    renderer->GetRenderWindow()->Render();
  }
  vtkCamera* Camera() { return renderer->GetVTKRenderer()->GetActiveCamera(); }
  // Where the user might leave the camera: turned, tilted, a little farther.
  void Fly()
  {
    Camera()->Azimuth(25);
    Camera()->Elevation(15);
    Camera()->OrthogonalizeViewUp();
    Camera()->Dolly(0.8);
    renderer->GetVTKRenderer()->ResetCameraClippingRange();
  }

  std::unique_ptr<QFrame> frame;
  Renderer* renderer = nullptr;
};

TEST_F(KeepViewRefit, AScaleChangeFitsTheNewSceneFromTheSameDirection)
{
  ASSERT_TRUE(renderer->GetKeepViewOnRerender());
  Draw(1);
  const float clouds = renderer->GetGrid()->GetNodeDist();
  Fly();
  const auto looked = Direction(Camera());
  ASSERT_EQ(Frame(renderer).outside, 0);

  // Single glyphs: a quarter of the distance between nodes.
  Draw(0);
  ASSERT_LT(renderer->GetGrid()->GetNodeDist() * 2.0f, clouds);
  const Framing small = Frame(renderer);
  EXPECT_EQ(small.outside, 0);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(Direction(Camera())[k], looked[k], 1e-9) << k;
  // It looks at the terrain's middle, not at where the larger scene's was.
  double first[3], last[3];
  renderer->GetGrid()->GetNodePosition(0, 0, first);
  renderer->GetGrid()->GetNodePosition(3, 3, last);
  const double middle[3] = {(first[0] + last[0]) / 2, 0.0, (first[2] + last[2]) / 2};
  const auto centre = InView(renderer->GetVTKRenderer(), middle);
  EXPECT_LT(std::abs(centre[0]), 0.25);
  // Most of the view, beside the legend's part of it (it spanned 0.35 when
  // the kept camera stayed where the larger scene had it).
  EXPECT_GT(small.Span(), 1.0) << "the map shrank into a corner";

  // Moved again, and back to the clouds: four times as large, fitted likewise.
  Fly();
  const auto again = Direction(Camera());
  Draw(1);
  const Framing large = Frame(renderer);
  EXPECT_EQ(large.outside, 0) << "the larger scene overflows the view";
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(Direction(Camera())[k], again[k], 1e-9) << k;
  EXPECT_GT(large.Span(), 1.0);

  // A scene of the same size keeps the camera exactly where it was left.
  Fly();
  double position[3], focal[3];
  Camera()->GetPosition(position);
  Camera()->GetFocalPoint(focal);
  Draw(1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(Camera()->GetPosition()[k], position[k], 1e-9) << k;
    EXPECT_NEAR(Camera()->GetFocalPoint()[k], focal[k], 1e-9) << k;
  }
}

} // namespace
