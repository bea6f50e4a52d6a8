// The same figure again: the fish of a cloud are placed from the record's
// placement seed, so the same record draws the same picture whatever was
// drawn before it and whenever it is drawn; another seed scatters them anew.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include "data/DSContainer.h"
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Renderer.h"
#include "state/Settings.h"
#include "support/ConsoleCapture.h"
#include "support/FrameGrab.h"

namespace {

vtkSmartPointer<vtkFloatArray> Array(const char* name, int tuples, int components, int salt)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name);
  a->SetNumberOfComponents(components);
  a->SetNumberOfTuples(tuples);
  for (int t = 0; t < tuples; ++t)
    for (int c = 0; c < components; ++c)
      a->SetTypedComponent(t, c, static_cast<float>((t * 37 + c * 11 + salt) % 97) / 97.0f);
  return a;
}

class SamePlacement : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ConsoleCapture quiet;
    renderer = Renderer::CreateOffscreen(400, 300);
    ASSERT_NE(renderer, nullptr);
    renderer->SetKeepViewOnRerender(false);
    DSContainer* store = DSContainer::GetMe();
    store->AddDS(Array("map", 16, 3, 0), 4, 4, SOM);
    store->AddDS(Array("tuples", 300, 3, 5), DATA);
    store->AddDS(Array("other", 120, 3, 9), DATA);
  }
  void TearDown() override
  {
    ConsoleCapture quiet;
    Renderer::Delete();
    DSContainer::Delete();
  }

  static std::unique_ptr<Settings> Record(const char* data, unsigned seed)
  {
    auto set = std::make_unique<Settings>();
    set->setVisType(1);
    set->setSomDS("map");
    set->setDataset(data);
    set->setMapping(0, 12);
    set->setMapping(1, 0);
    set->setPlacementSeed(seed);
    return set;
  }

  // Where every fish of the scene stands, cloud after cloud.
  std::vector<float> Places() const
  {
    std::vector<float> at;
    for (int i = 0; i < renderer->GetNumberOfGlyphs(); ++i) {
      FishCloud* cloud = renderer->GetGlyph(i)->GetCloud();
      for (int j = 0; j < cloud->GetNumberOfGlyphs(); ++j) {
        Fish* f = cloud->GetSingle(j);
        at.insert(at.end(), {f->GetOffsetX(), f->GetOffsetY(), f->GetOffsetZ()});
      }
    }
    return at;
  }

  Frame Draw(Settings* set)
  {
    {
      ConsoleCapture quiet;
      renderer->Render(set);
    }
    return GrabFrame(renderer->GetRenderWindow());
  }

  Renderer* renderer = nullptr;
};

TEST_F(SamePlacement, TheSameRecordDrawsTheSameFrameWhateverCameBefore)
{
  auto first = Record("tuples", Settings::defaultPlacementSeed);
  const Frame a = Draw(first.get());
  const std::vector<float> placed = Places();
  ASSERT_EQ(placed.size(), 3u * (300 + 16));

  // Other scenes in between make other fish; then a fresh record of the
  // same scene, as a reopened session or another program would hold it.
  auto other = Record("other", 77);
  Draw(other.get());
  Draw(other.get());
  auto again = Record("tuples", Settings::defaultPlacementSeed);
  const Frame b = Draw(again.get());
  EXPECT_EQ(Places(), placed);
  EXPECT_TRUE(a.rgb == b.rgb) << "the same record drew another frame";

  // Another seed scatters the fish anew: most stand elsewhere, the frame differs.
  auto moved = Record("tuples", 12345);
  const Frame c = Draw(moved.get());
  const std::vector<float> elsewhere = Places();
  ASSERT_EQ(elsewhere.size(), placed.size());
  size_t changed = 0;
  for (size_t k = 0; k < placed.size(); k += 3)
    changed += placed[k] != elsewhere[k] || placed[k + 2] != elsewhere[k + 2];
  EXPECT_GT(changed, placed.size() / 3 / 2);
  EXPECT_FALSE(a.rgb == c.rgb);
  // And back: the seed alone decides.
  const Frame d = Draw(first.get());
  EXPECT_EQ(Places(), placed);
  EXPECT_TRUE(a.rgb == d.rgb);
}

} // namespace
