// The renderer without a window: a scene drawn into an offscreen context and
// read back, as the batch program does it.
#include "data/DSContainer.h"
#include "vtkext/OffscreenContext.h"
#include "scene/Renderer.h"
#include "state/Settings.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

#include <set>
#include <tuple>

TEST(OffscreenRendererTest, DrawsASceneWithoutAWindow)
{
  Renderer* renderer = Renderer::CreateOffscreen(320, 240);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->GetWidget(), nullptr);
  EXPECT_EQ(Renderer::CreateOffscreen(10, 10), nullptr);

  // A 4 x 3 map whose first component rises with the node: a sloped terrain.
  auto som = vtkSmartPointer<vtkFloatArray>::New();
  som->SetName("map");
  som->SetNumberOfComponents(3);
  for (int n = 0; n < 12; ++n) {
    const float tuple[3] = {n / 11.0f, 0.5f, 1.0f - n / 11.0f};
    som->InsertNextTypedTuple(tuple);
  }
  DSContainer::GetMe()->AddDS(som, 4, 3, SOM);
  Settings settings;
  settings.setVisType(0);
  settings.setSomDS("map");
  settings.setMapping(0, 12); // red from component 0
  renderer->Render(&settings);
  EXPECT_EQ(renderer->GetNumberOfGlyphs(), 12);

  for (auto size : {std::make_tuple(320, 240), std::make_tuple(200, 300)}) {
    const int width = std::get<0>(size), height = std::get<1>(size);
    renderer->SetOffscreenSize(width, height);
    renderer->GetRenderWindow()->Render();
    vtkSmartPointer<vtkWindowToImageFilter> grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
    grab->SetInput(renderer->GetRenderWindow());
    grab->SetReadFrontBuffer(false);
    grab->Update();
    int* dims = grab->GetOutput()->GetDimensions();
    EXPECT_EQ(dims[0], width);
    EXPECT_EQ(dims[1], height);
    auto* pixels =
        vtkUnsignedCharArray::SafeDownCast(grab->GetOutput()->GetPointData()->GetScalars());
    ASSERT_NE(pixels, nullptr);
    // The background and, on it, the terrain and the fish in several colours.
    std::set<int> colours;
    for (vtkIdType p = 0; p < pixels->GetNumberOfTuples(); ++p)
      colours.insert(pixels->GetValue(p * pixels->GetNumberOfComponents()) << 16 |
                     pixels->GetValue(p * pixels->GetNumberOfComponents() + 1) << 8 |
                     pixels->GetValue(p * pixels->GetNumberOfComponents() + 2));
    EXPECT_GT(colours.size(), 50u);
  }
  Renderer::Delete();
  DSContainer::Delete();
}
