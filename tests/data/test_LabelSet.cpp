// The labels set: indices in order of first appearance scaled to 0..1, the
// texts on the array (LabelTexts), and each tuple's index read back.
#include "data/LabelSet.h"
#include "data/LabelTexts.h"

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
  const std::vector<std::string> texts = LabelTexts::Get(set);
  EXPECT_EQ(texts, (std::vector<std::string>{"b", "a", "c", ""}));
  const float expected[] = {0.0f, 1.0f / 3, 0.0f, 2.0f / 3, 1.0f, 1.0f / 3};
  const std::vector<int> indices = LabelSet::Indices(set);
  ASSERT_EQ(indices.size(), 6u);
  for (vtkIdType t = 0; t < 6; ++t) {
    EXPECT_FLOAT_EQ(set->GetValue(t), expected[t]) << t;
    EXPECT_EQ(texts[std::size_t(indices[std::size_t(t)])], labels[std::size_t(t)]) << t;
    EXPECT_EQ(LabelTexts::TextOf(set, set->GetValue(t)), labels[std::size_t(t)]) << t;
  }
  EXPECT_EQ(LabelSet::NameFor("flowers"), "flowers labels");

  // Many labels: every index still reads back to its own label.
  std::vector<std::string> many;
  for (int k = 0; k < 100000; ++k)
    many.push_back(std::to_string(k));
  const auto manySet = LabelSet::Make("many", many);
  const std::vector<int> back = LabelSet::Indices(manySet);
  for (int k = 0; k < 100000; ++k) {
    ASSERT_EQ(back[std::size_t(k)], k);
    // What the legend and the pick panel read (one text per tuple, as a
    // column of names read as labels gives it).
    ASSERT_EQ(LabelTexts::IndexOf(manySet->GetValue(k), 100000), k);
  }
}

TEST(LabelSet, WithoutTextsOrForAValueOutsideThereIsNoIndex)
{
  auto plain = vtkSmartPointer<vtkFloatArray>::New();
  plain->InsertNextValue(0.0f);
  EXPECT_TRUE(LabelSet::Indices(plain).empty());

  auto set = LabelSet::Make("x", {"only", "only"});
  EXPECT_FLOAT_EQ(set->GetValue(0), 0.0f); // a single label gives 0
  set->SetValue(1, 7.0f);                  // a value that names no label, e.g. after editing
  EXPECT_EQ(LabelSet::Indices(set), (std::vector<int>{0, -1}));
}
