/*
 * Checks that a GlyphWrapper passes its calls on to its FishCloud or to Fish's static settings,
 * and that it refuses them with a fixed console text and a failure value when it has no type, no
 * cloud or the wrong mode. Console text is mostly compared whole, so a test clears the capture
 * right before the call it examines. One table of refusals is played against both an untyped
 * wrapper and a fish wrapper without a cloud. Defaults and the HSI switch are static in Fish and
 * outlive any wrapper, which is why the fixture resets them.
 */
#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <vtkActorCollection.h>
#include <vtkFloatArray.h>
#include <vtkPolyData.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
// One value per fish parameter. Entry 12 is 0.9 rather than 0.5 or 0, so a refused SetDefaults
// with zeros can be told from one that went through.
float kSettingsDefaults[17] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                               0.5f, 0.5f, 0.5f, 0.9f, 0.7f, 0.2f, 0.0f, 0.0f};

// A -1 means that no data column feeds the parameter, which then keeps its default. Tests that map
// something copy this array and change one entry, leaving the shared one as it is.
int kUnmapped[17] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// FISH is 0, so the cast gives a value the wrapper treats as no type. It is also how the tests get
// a wrapper without a cloud.
const glyphType kNoType = static_cast<glyphType>(1);

// Values rise by 0.01 through the flat array, so with three components tuple t, component c holds
// 0.1 + 0.01 * (3t + c). Tuple 2, component 1 is 0.17, and a mix-up of rows or columns shows as a
// wrong number.
vtkSmartPointer<vtkFloatArray> Data(int n, int components = 3)
{
  auto data = vtkSmartPointer<vtkFloatArray>::New();
  // The component count has to come first, because SetNumberOfTuples sizes the storage from it and
  // SetValue below does not grow the array.
  data->SetNumberOfComponents(components);
  data->SetNumberOfTuples(n);
  for (int i = 0; i < n * components; ++i) {
    data->SetValue(i, 0.1f + 0.01f * i);
  }
  return data;
}

class GlyphWrapperTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Fish::SetDefaults(kSettingsDefaults);
    Fish::EnableHSI(false);
  }
  // Only HSI is put back here. Defaults changed by a test stay in Fish until the next SetUp writes
  // them again.
  void TearDown() override { Fish::EnableHSI(false); }
  ConsoleCapture console;
};

// One refused operation: what it prints and whether its result is the failure value.
struct Refusal
{
  const char* name;
  std::function<bool(GlyphWrapper&)> call; // true when the failure value came back
  // The complete expected output, with its line breaks; empty when the operation refuses silently.
  std::string lines;
};

// Operations without a result return true, so for them the printed text alone decides. The texts
// are those of an untyped wrapper; the test for a fish wrapper without a cloud adapts the trailing
// type line.
std::vector<Refusal> Refusals()
{
  const std::string none = "No type was given for this glyph.";
  return {
      {"Build",
       [](GlyphWrapper& w) {
         w.Build();
         return true;
       },
       "GlyphWrapper::Build(): " + none + "\n"},
      {"Rebuild",
       [](GlyphWrapper& w) {
         w.Rebuild(true);
         return true;
       },
       "GlyphWrapper::Rebuild(bool all): " + none + "\n"},
      {"SetOffset",
       [](GlyphWrapper& w) {
         w.SetOffset(1, 2, 3);
         return true;
       },
       "GlyphWrapper::SetOffset(float x, float y, float z): " + none + "\ntype: 1\n"},
      {"SetOffset(xyz)",
       [](GlyphWrapper& w) {
         float xyz[3] = {1, 2, 3};
         // The array form is expected to print the signature of the three-float form, so both
         // entries share one text.
         w.SetOffset(xyz);
         return true;
       },
       "GlyphWrapper::SetOffset(float x, float y, float z): " + none + "\ntype: 1\n"},
      {"GetOffsetX", [](GlyphWrapper& w) { return w.GetOffsetX() == 1000000.0f; },
       "float GlyphWrapper::GetOffsetX(): " + none + "\n"},
      {"GetOffsetY", [](GlyphWrapper& w) { return w.GetOffsetY() == 1000000.0f; },
       "float GlyphWrapper::GetOffsetY(): " + none + "\n"},
      {"GetOffsetZ", [](GlyphWrapper& w) { return w.GetOffsetZ() == 1000000.0f; },
       "float GlyphWrapper::GetOffsetZ(): " + none + "\n"},
      {"GetActors", [](GlyphWrapper& w) { return w.GetActors() == nullptr; },
       "vtkActor** GlyphWrapper::GetActorArray(): " + none + "\n"},
      {"GetCloudCount", [](GlyphWrapper& w) { return w.GetCloudCount() == -1; },
       "int GlyphWrapper::GetCloudCount(): " + none + "\n"},
      {"GetSize", [](GlyphWrapper& w) { return w.GetSize(0) == -1.0f; },
       "Help! Something unforseen happened!\n"},
      {"SetSize",
       [](GlyphWrapper& w) {
         w.SetSize(2.0f, 0);
         return true;
       },
       "Help! Something unforseen happened!\n"},
      {"SetMaxRadius",
       [](GlyphWrapper& w) {
         w.SetMaxRadius(3.0f);
         return true;
       },
       "GlyphWrapper::SetMaxRadius(float r): " + none + "\n"},
      {"GetMaxRadius", [](GlyphWrapper& w) { return w.GetMaxRadius() == -1.0f; }, ""},
      {"GetSingleParams", [](GlyphWrapper& w) { return w.GetSingleParams() == nullptr; },
       "float* GlyphWrapper::GetSingleParams(): " + none + "\n"},
      {"SetSingleParam",
       [](GlyphWrapper& w) {
         w.SetSingleParam(0.5f, 3);
         return true;
       },
       "GlyphWrapper::SetSingleParam(float value, int idx): No type was given for this Glyph.\n"},
      {"UpdateSurfaces",
       [](GlyphWrapper& w) {
         w.UpdateSurfaces();
         // Nothing is printed here, so what is checked instead is that the call has not created a
         // cloud.
         return w.GetCloud() == nullptr;
       },
       ""},
  };
}
} // namespace

TEST_F(GlyphWrapperTest, WrapperWithoutTypeRefusesEveryOperation)
{
  auto data = Data(2);
  console.Clear();
  // The constructor already prints a refusal, yet leaves an object that can be called. The capture
  // is cleared again before each later call to keep this line out of the comparisons.
  GlyphWrapper wrapper(kNoType, data, kUnmapped, false, 0, 0, 0, true);
  EXPECT_EQ(
      console.Out(),
      "GlyphWrapper::GlyphWrapper(enum glyphType type, bool single): No type was given for this "
      "Glyph.\n");
  for (const auto& r : Refusals()) {
    console.Clear();
    EXPECT_TRUE(r.call(wrapper)) << r.name;
    EXPECT_EQ(console.Out(), r.lines) << r.name;
  }

  // The rest of the table, which only wrappers without a type reach.
  const struct
  {
    const char* name;
    std::function<bool()> call;
    std::string lines;
  } more[] = {
      {"SetMapping",
       [&] {
         // This cannot go into the shared table: on a FISH wrapper without a cloud the same call
         // ends the process with exit code 1.
         wrapper.SetMapping(kUnmapped);
         return true;
       },
       " GlyphWrapper::Mapping( int* mapping ): No type was given for this glyph.\n"},
      {"SetParams",
       [&] {
         // With type FISH this call would create the missing cloud, so the refusal holds for the
         // untyped wrapper alone.
         wrapper.SetParams(data, kUnmapped, false, 0, 0, 0);
         return true;
       },
       " GlyphWrapper::SetParams( vtkFloatArray* darray, int* mapping, bool som, float x_off, "
       "float y_off, float z_off ): \nNo type was given for this glyph.\n"},
      {"GetNumberOfParameters", [&] { return wrapper.GetNumberOfParameters() == -1; },
       "GlyphWrapper::GetNumberOfParameters(enum glyphType type): No type was given for this "
       "glyph.\n"},
      {"GetDefaults", [&] { return wrapper.GetDefaults() == nullptr; },
       "GlyphWrapper::GetDefaults(): No type was given for this glyph\n"},
      {"EnableHSI",
       [&] {
         wrapper.EnableHSI(true);
         // Fish's own flag must still be false. The true that GetHSI returns in the next entry is
         // therefore its failure value and not the real setting.
         return !Fish::GetHSI();
       },
       "GlyphWrapper::EnableHSI(): No type was given for this glyph\n"},
      {"GetHSI", [&] { return wrapper.GetHSI(); },
       "GlyphWrapper::GetHSI(): No type was given for this glyph\n"},
      {"GetParameterDescription(1)",
       [] { return GlyphWrapper::GetParameterDescription(kNoType).empty(); },
       "GlyphWrapper::GetParameterDescription(enum glyphType type): No type was given for this "
       "glyph.\n"},
      {"GetDescFile(1)", [] { return GlyphWrapper::GetDescFile(1).empty(); },
       "GlyphWrapper::GetDescFile(): No type was given for this glyph.\n"},
      {"SetDefaults(1)",
       [] {
         // Had these zeros been stored, entry 12 would read 0 instead of 0.9.
         float values[17] = {};
         GlyphWrapper::SetDefaults(values, kNoType);
         return Fish::GetDefaults()[12] == 0.9f;
       },
       "GlyphWrapper::SetDefaults(): No type was given for this glyph\n"},
      {"EnableHSI(1)",
       [] {
         GlyphWrapper::EnableHSI(true, kNoType);
         return !Fish::GetHSI();
       },
       "GlyphWrapper::EnableHSI(): No type was given for this glyph\n"},
      {"GetHSI(1)", [] { return GlyphWrapper::GetHSI(kNoType); },
       "GlyphWrapper::GetHSI(): No type was given for this glyph\n"},
  };
  for (const auto& r : more) {
    console.Clear();
    EXPECT_TRUE(r.call()) << r.name;
    EXPECT_EQ(console.Out(), r.lines) << r.name;
  }
  console.Clear();
}

TEST_F(GlyphWrapperTest, FishWrapperWithoutCloudRefusesLikeAWrapperWithoutType)
{
  auto data = Data(2);
  GlyphWrapper wrapper(kNoType, data, kUnmapped, false, 0, 0, 0, true);
  console.Clear();
  // Changing the type does not build a cloud, whereas constructing with FISH does. Going through
  // kNoType is what gives a typed wrapper with no cloud.
  wrapper.SetGlyphType(FISH, true);
  EXPECT_EQ(console.Out(), "");
  for (const auto& r : Refusals()) {
    console.Clear();
    EXPECT_TRUE(r.call(wrapper)) << r.name;
    std::string lines = r.lines;
    const std::string number = "type: 1\n";
    // The length test must come first: for an empty text the unsigned subtraction would wrap
    // around and compare would throw. Texts without the type line pass through unchanged, while
    // those of SetOffset end in "type: 0".
    if (lines.size() >= number.size() &&
        lines.compare(lines.size() - number.size(), number.size(), number) == 0) {
      lines.replace(lines.size() - number.size(), number.size(), "type: 0\n");
    }
    EXPECT_EQ(console.Out(), lines) << r.name;
  }
  // The class-level operations still answer for the fish.
  EXPECT_EQ(wrapper.GetNumberOfParameters(), 17);
  // This compares pointers, so the wrapper has to hand out Fish's own array and not a copy.
  EXPECT_EQ(wrapper.GetDefaults(), Fish::GetDefaults());

  // SetParams creates the cloud the wrapper was missing.
  wrapper.SetParams(data, kUnmapped, false, 1, 2, 3);
  // The count of 2 comes from the two tuples in data, one fish for each.
  EXPECT_EQ(wrapper.GetCloudCount(), 2);
  EXPECT_EQ(wrapper.GetOffsetX(), 1.0f);
}

// A plain TEST, so the fixture's ConsoleCapture is not alive while the statement redirects
// std::cout.
TEST(GlyphWrapperDeathTest, SetMappingWithoutCloudEndsTheProgram)
{
  // In this style the child process runs the test binary anew up to this statement, instead of
  // going on from a fork of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto data = Data(1);
        GlyphWrapper wrapper(kNoType, data, kUnmapped, false, 0, 0, 0, true);
        wrapper.SetGlyphType(FISH, true);
        std::cout.rdbuf(std::cerr.rdbuf()); // the death test reads standard error
        wrapper.SetMapping(kUnmapped);
      },
      ::testing::ExitedWithCode(1),
      "can't set mapping without having initilized your glyph instance");
}

TEST_F(GlyphWrapperTest, ClassLevelAnswersForTheFish)
{
  console.Clear();
  EXPECT_EQ(GlyphWrapper::GetNumberOfParameters(FISH), 17);
  EXPECT_EQ(GlyphWrapper::GetParameterDescription(FISH), Fish::GetParameterDescription());
  EXPECT_EQ(GlyphWrapper::GetDescFile(0), "fishT.png");
  EXPECT_EQ(GlyphWrapper::GetParameterName(FISH, 0, false), "front upper length");
  EXPECT_EQ(GlyphWrapper::GetParameterName(FISH, 12, false), "red");
  EXPECT_EQ(GlyphWrapper::GetParameterName(FISH, 12, true), "hue");
  EXPECT_EQ(GlyphWrapper::GetParameterName(FISH, 16, true), "bottom fin depth");
  // Index 16 is the last parameter. One past it gives an empty name and, as the final console
  // check shows, no message.
  EXPECT_EQ(GlyphWrapper::GetParameterName(FISH, 17, false), "");
  float values[17];
  for (int j = 0; j < 17; ++j) {
    values[j] = 0.02f * j;
  }
  // The values run from 0 to 0.32 in steps of 0.02, so the last entry shows that all 17 places are
  // reached.
  GlyphWrapper::SetDefaults(values, FISH);
  EXPECT_FLOAT_EQ(Fish::GetDefaults()[16], 0.32f);
  GlyphWrapper::EnableHSI(true, FISH);
  EXPECT_TRUE(GlyphWrapper::GetHSI(FISH));
  EXPECT_TRUE(Fish::GetHSI());
  EXPECT_EQ(console.Out(), "");
}

TEST_F(GlyphWrapperTest, SingleModeActsOnTheFirstFish)
{
  auto data = Data(1, 3);
  int mapping[17];
  std::copy(kUnmapped, kUnmapped + 17, mapping);
  // The single tuple holds 0.10, 0.11 and 0.12, so parameter 13 becomes 0.12 instead of its
  // default 0.7, and the other 16 keep their defaults.
  mapping[13] = 2;
  GlyphWrapper wrapper(FISH, data, mapping, false, 0, 0, 0, true);
  EXPECT_EQ(wrapper.GetCloudCount(), 1);
  float* p = wrapper.GetSingleParams();
  ASSERT_NE(p, nullptr);
  for (int j = 0; j < 17; ++j) {
    EXPECT_FLOAT_EQ(p[j], j == 13 ? data->GetComponent(0, 2) : kSettingsDefaults[j]) << j;
  }
  wrapper.SetSingleParam(0.25f, 4);
  // The pointer was fetched before the change, so this also shows that SetSingleParam writes into
  // the same array and does not replace it.
  EXPECT_EQ(p[4], 0.25f);
  EXPECT_EQ(wrapper.GetCloud()->GetSingle(0)->GetActor()->GetMapper(), nullptr)
      << "nothing is rebuilt";
  EXPECT_EQ(wrapper.GetNumberOfParameters(), 17);
  wrapper.EnableHSI(true);
  EXPECT_TRUE(wrapper.GetHSI());
}

TEST_F(GlyphWrapperTest, CloudModeRefusesSingleGlyphOperations)
{
  auto data = Data(3);
  // The last argument selects the mode: false means cloud mode, even though the type and the cloud
  // are both present.
  GlyphWrapper wrapper(FISH, data, kUnmapped, false, 0, 0, 0, false);
  console.Clear();
  EXPECT_EQ(wrapper.GetSingleParams(), nullptr);
  EXPECT_EQ(console.Out(), "float* GlyphWrapper::GetSingleParams():\n"
                           "You can't call a single glyph method when in cloud mode!!!\n"
                           "From now on everything can happen!\n");
  console.Clear();
  wrapper.SetSingleParam(0.9f, 0);
  EXPECT_EQ(console.Out(), "void GlyphWrapper::SetSingleParam( int* mapping ):\n"
                           "You can't call a single glyph method when in cloud mode!!!\n"
                           "From now on everything can happen!\n");
  // The refused 0.9 must not have reached the first fish, which still has the default 0.5.
  EXPECT_EQ(wrapper.GetCloud()->GetSingle(0)->GetParams()[0], 0.5f);

  // Any type: the mode is checked first.
  GlyphWrapper untyped(kNoType, data, kUnmapped, false, 0, 0, 0, false);
  console.Clear();
  EXPECT_EQ(untyped.GetSingleParams(), nullptr);
  EXPECT_EQ(console.Out().substr(0, 39), "float* GlyphWrapper::GetSingleParams():");
}

TEST_F(GlyphWrapperTest, ForwardsToItsCloud)
{
  auto data = Data(4);
  GlyphWrapper wrapper(FISH, data, kUnmapped, false, 0, 0, 0, true);
  FishCloud* cloud = wrapper.GetCloud();
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(wrapper.GetMaxRadius(), cloud->GetMaxRadius());
  EXPECT_EQ(wrapper.GetActors(), cloud->GetActors());
  EXPECT_EQ(wrapper.GetActors()->GetNumberOfItems(), 4);

  // Every SetOffset places the fish anew, even at the same offset.
  wrapper.SetOffset(10, 0, 0);
  const float first = cloud->GetSingle(0)->GetOffsetY();
  bool moved = false;
  // A new placement can happen to give the same y again, so up to five calls are allowed and the
  // loop stops at the first difference.
  for (int i = 0; i < 5 && !moved; ++i) {
    float xyz[3] = {10, 0, 0};
    wrapper.SetOffset(xyz);
    moved = cloud->GetSingle(0)->GetOffsetY() != first;
  }
  EXPECT_TRUE(moved);
  // The wrapper reports the offset it was given, not the position at which a fish ended up.
  EXPECT_EQ(wrapper.GetOffsetX(), 10.0f);
  EXPECT_EQ(wrapper.GetOffsetY(), 0.0f);
  EXPECT_EQ(wrapper.GetOffsetZ(), 0.0f);

  // Index -1 addresses the cloud as a whole; the last fish, number 3, reads the new size back.
  wrapper.SetSize(5.0f, -1);
  EXPECT_EQ(wrapper.GetSize(3), 5.0f);
  wrapper.SetMaxRadius(9.0f);
  EXPECT_EQ(wrapper.GetMaxRadius(), 9.0f);

  wrapper.Build();
  wrapper.UpdateSurfaces();
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(cloud->GetSingle(i)->GetSurface()->GetNumberOfPoints(), 0);
  }

  // SetMapping applies and rebuilds at once.
  int mapping[17];
  std::copy(kUnmapped, kUnmapped + 17, mapping);
  mapping[0] = 1;
  wrapper.SetMapping(mapping);
  // Fish 2 now takes parameter 0 from component 1 of its tuple, 0.17 in place of the default 0.5.
  EXPECT_FLOAT_EQ(cloud->GetSingle(2)->GetParams()[0], data->GetComponent(2, 1));
  EXPECT_NE(cloud->GetSingle(2)->GetControlPointX(1), -0.61871f);

  // SetParams keeps the cloud and its size, takes the new data and offset.
  auto other = Data(4);
  // Both arrays start with equal contents, 0.11 at this place. Without the change the check of
  // parameter 0 could not tell new data from old.
  other->SetComponent(0, 1, 0.9f);
  wrapper.SetParams(other, mapping, false, 20, 0, 0);
  EXPECT_EQ(wrapper.GetCloud(), cloud);
  EXPECT_EQ(wrapper.GetCloudCount(), 4);
  EXPECT_FLOAT_EQ(cloud->GetSingle(0)->GetParams()[0], 0.9f);
  EXPECT_EQ(wrapper.GetOffsetX(), 20.0f);
}

TEST_F(GlyphWrapperTest, SetGlyphTypeAndDestructor)
{
  auto data = Data(1);
  // Held by pointer so that the destructor runs at the reset below, while its output can still be
  // compared.
  auto wrapper = std::make_unique<GlyphWrapper>(FISH, data, kUnmapped, false, 0, 0, 0, true);
  console.Clear();
  // Passing the type it already has makes the call a no-op, so the false for single mode is
  // ignored.
  wrapper->SetGlyphType(FISH, false);
  EXPECT_EQ(console.Out(), "");
  EXPECT_NE(wrapper->GetSingleParams(), nullptr) << "same type: the mode stays too";
  wrapper->SetGlyphType(kNoType, true);
  EXPECT_EQ(console.Out(), "blah\n");
  console.Clear();
  wrapper.reset();
  // The cloud survived the change to kNoType and is destroyed with the wrapper. The order is
  // fixed: actors, then each Fish, then the cloud's closing line, then the wrapper's. One tuple of
  // data means a single pair of ~Fish lines.
  EXPECT_EQ(console.Out(), "deleted fishact (~FishCloud)\n"
                           "deleting params (~Fish)\nFish destructor done\n"
                           "deleted fishes (~FishCloud)\n"
                           "called delete fishes (~GlyphWrapper)\n");
}
