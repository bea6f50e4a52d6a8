// The labels set: indices in order of first appearance scaled to 0..1, the
// texts on the array, and each tuple's text read back from its value.
#include "data/LabelSet.h"

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(LabelSet, IndicesScaleOverTheDistinctLabelsAndReadBack)
{
  const std::vector<std::string> labels = {"b", "a", "b", "c", "", "a"};
  auto set = LabelSet::Make("flowers labels", labels);
  EXPECT_STREQ(set->GetName(), "flowers labels");
  EXPECT_STREQ(set->GetComponentName(0), "label");
  ASSERT_EQ(set->GetNumberOfComponents(), 1);
  ASSERT_EQ(set->GetNumberOfTuples(), 6);
  EXPECT_EQ(LabelSet::Texts(set), (std::vector<std::string>{"b", "a", "c", ""}));
  const float expected[] = {0.0f, 1.0f / 3, 0.0f, 2.0f / 3, 1.0f, 1.0f / 3};
  for (vtkIdType t = 0; t < 6; ++t) {
    EXPECT_FLOAT_EQ(set->GetValue(t), expected[t]) << t;
    EXPECT_EQ(LabelSet::TextOf(set, t), labels[static_cast<size_t>(t)]) << t;
  }
  EXPECT_EQ(LabelSet::NameFor("flowers"), "flowers labels");

  // Many labels: every index still reads back to its own text.
  std::vector<std::string> many;
  for (int k = 0; k < 5000; ++k)
    many.push_back(std::to_string(k));
  auto large = LabelSet::Make("many", many);
  for (vtkIdType t = 0; t < 5000; t += 7)
    EXPECT_EQ(LabelSet::TextOf(large, t), many[static_cast<size_t>(t)]);
}

TEST(LabelSet, WithoutTextsOrOutsideTheArrayThereIsNoText)
{
  EXPECT_EQ(LabelSet::TextOf(nullptr, 0), "");
  EXPECT_TRUE(LabelSet::Texts(nullptr).empty());
  auto plain = vtkSmartPointer<vtkFloatArray>::New();
  plain->InsertNextValue(0.0f);
  EXPECT_EQ(LabelSet::TextOf(plain, 0), "");
  EXPECT_TRUE(LabelSet::Texts(plain).empty());

  auto set = LabelSet::Make("x", {"only"});
  EXPECT_FLOAT_EQ(set->GetValue(0), 0.0f);
  EXPECT_EQ(LabelSet::TextOf(set, 0), "only");
  EXPECT_EQ(LabelSet::TextOf(set, 1), "");
  EXPECT_EQ(LabelSet::TextOf(set, -1), "");
  set->SetValue(0, 7.0f); // a value that names no label, e.g. after editing
  EXPECT_EQ(LabelSet::TextOf(set, 0), "");
}
