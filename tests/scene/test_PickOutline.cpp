// shoalmark-test: shows-windows (takes turns with the other window tests on the shared display)
// A click on the outermost pixel of a fish, the one-pixel outline of its
// shape against the terrain behind it, picks the fish: the pixel shows the
// fish, so the click means the fish. Real clicks on the render widget, on
// every outline pixel found in a real frame.
#include <algorithm>
#include <memory>
#include <vector>

#include <QFrame>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "scene/FishBatch.h"
#include "scene/Renderer.h"
#include "scene/ScenePicker.h"
#include "state/Settings.h"
#include "support/ConsoleCapture.h"
#include "support/FrameGrab.h"

namespace {

vtkSmartPointer<vtkFloatArray> Array(const char* name, int tuples, int components)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name);
  a->SetNumberOfComponents(components);
  a->SetNumberOfTuples(tuples);
  for (int t = 0; t < tuples; ++t)
    for (int c = 0; c < components; ++c)
      a->SetTypedComponent(t, c, static_cast<float>((t * 17 + c * 7) % 23) / 23.0f);
  return a;
}

bool IsBackground(const Frame::Pixel& p)
{
  return std::abs(p.r - 26) <= 2 && std::abs(p.g - 51) <= 2 && std::abs(p.b - 102) <= 2;
}

bool Same(const Frame::Pixel& a, const Frame::Pixel& b)
{
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(PickOutline, AClickOnAFishsOutermostPixelPicksTheFish)
{
  ConsoleCapture quiet;
  QFrame frame;
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  Renderer* r = Renderer::Create(&frame);
  ASSERT_NE(r, nullptr);
  QWidget* view = r->GetWidget();
  layout->addWidget(view);
  frame.resize(320, 320);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  DSContainer* store = DSContainer::GetMe();
  store->AddDS(Array("map", 9, 3), 3, 3, SOM);
  store->AddDS(Array("tuples", 40, 3), DATA);
  Settings set;
  set.setVisType(1);
  set.setSomDS("map");
  set.setDataset("tuples");
  set.setMapping(0, 12);
  r->Render(&set);
  r->SetLegendVisible(false);

  // The fish's pixels: where the frame differs from the one without them.
  const Frame shown = GrabFrame(r->GetRenderWindow());
  for (int k = 0; k < r->GetNumberOfBatches(); ++k)
    r->GetBatch(k)->GetActor()->VisibilityOff();
  const Frame bare = GrabFrame(r->GetRenderWindow());
  for (int k = 0; k < r->GetNumberOfBatches(); ++k)
    r->GetBatch(k)->GetActor()->VisibilityOn();
  ASSERT_TRUE(GrabFrame(r->GetRenderWindow()).rgb == shown.rgb);
  auto fish = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < shown.width && y < shown.height &&
           !Same(shown.At(x, y), bare.At(x, y));
  };
  // Outline pixels: a fish pixel beside a pixel of bare terrain.
  std::vector<QPoint> outline;
  for (int y = 1; y + 1 < shown.height; ++y)
    for (int x = 1; x + 1 < shown.width; ++x) {
      if (!fish(x, y))
        continue;
      const QPoint around[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const QPoint& n : around)
        if (!fish(n.x(), n.y()) && !IsBackground(bare.At(n.x(), n.y()))) {
          outline.push_back({x, y});
          break;
        }
    }
  ASSERT_GT(outline.size(), 100u);

  // At most 300 of them, spread over all.
  const size_t step = std::max<size_t>(1, outline.size() / 300);
  int clicked = 0, terrain = 0;
  for (size_t k = 0; k < outline.size(); k += step) {
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, outline[k]);
    ++clicked;
    if (r->GetPick().what != ScenePick::Fish) {
      ++terrain;
      ADD_FAILURE() << "the click at (" << outline[k].x() << ", " << outline[k].y() << ") picked "
                    << (r->GetPick().what == ScenePick::Terrain ? "the terrain" : "nothing");
      if (terrain >= 5)
        break;
    }
  }
  EXPECT_EQ(terrain, 0) << "of " << clicked << " clicks";
  Renderer::Delete();
  DSContainer::Delete();
}

} // namespace
