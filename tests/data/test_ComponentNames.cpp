/*
 * Checks that the label of an array component is its index, followed by its name where one that is
 * not empty was set, and that names survive a deep copy.
 */
#include "data/ComponentNames.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkNew.h>

TEST(ComponentNamesTest, LabelsShowTheIndexAndANameWhereThereIsOne)
{
  vtkNew<vtkFloatArray> array;
  array->SetNumberOfComponents(3);
  EXPECT_EQ(ComponentNames::Label(array, 1), "1");
  EXPECT_FALSE(ComponentNames::HasNames(array));

  array->SetComponentName(1, "alcohol");
  array->SetComponentName(2, "");
  EXPECT_TRUE(ComponentNames::HasNames(array));
  EXPECT_EQ(ComponentNames::Label(array, 0), "0");
  EXPECT_EQ(ComponentNames::Label(array, 1), "1 alcohol");
  EXPECT_EQ(ComponentNames::Label(array, 2), "2");
  // An index past the last component, like a null array, gives the bare index.
  EXPECT_EQ(ComponentNames::Label(array, 3), "3");
  EXPECT_EQ(ComponentNames::Label(nullptr, 4), "4");

  vtkNew<vtkFloatArray> copy;
  copy->DeepCopy(array);
  EXPECT_EQ(ComponentNames::Label(copy, 1), "1 alcohol");
}
