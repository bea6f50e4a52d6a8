/*
 * Drives the normalization dialog as a user would: it finds widgets by object name or button
 * label, changes them, and reads the outcome through the dialog's getters. Each test gets its own
 * dialog for five columns, already on screen, because Qt reports a child as visible only when its
 * window is shown. The type combo box steers the rest: it decides whether the start and end
 * choosers or the single component chooser appear, and whether the ranges of other data sets can
 * be used. Bounds and the ranges choice are read back after a click on OK.
 */
#include "gui/GuiNormDialog.h"
#include "support/ComboChoice.h"
#include "support/ConsoleCapture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
class NormDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  }
  // A failed lookup is recorded but still returned as null, so the test carries on; callers that
  // dereference the result directly depend on the name being right.
  template <typename T>
  T* Find(const char* name)
  {
    T* w = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Matches the whole label exactly and, unlike Find, reports nothing when no button has it; the
  // null goes straight to the caller.
  QPushButton* Button(const char* text)
  {
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
      if (b->text() == QLatin1String(text))
        return b;
    return nullptr;
  }
  // True only when all four widgets are visible, so a false result proves that at least one is
  // hidden, not that the whole group is.
  bool RangeShown()
  {
    return Find<QLabel>("startlabel")->isVisible() && Find<QComboBox>("startcombo")->isVisible() &&
      Find<QLabel>("endlabel")->isVisible() && Find<QComboBox>("endcombo")->isVisible();
  }
  bool ComponentShown() { return Find<QLabel>("complabel")->isVisible() && Find<QComboBox>("compcombo")->isVisible(); }

  // Built anew for each test, as googletest creates a fixture object per test, so no choice
  // carries over. The 5 is the column count, which gives the choosers the entries 0 to 4.
  GuiNormDialog dialog{5, nullptr, "gnd", true};
};

TEST_F(NormDialogTest, OpensWithTheRangeOfAllColumnsAndUnitBounds)
{
  EXPECT_EQ(dialog.objectName(), "gnd");
  EXPECT_TRUE(dialog.isModal());
  EXPECT_EQ(Find<QLabel>("label")->text(), "Choose normalization type and data columns to normalize");
  QComboBox* type = Find<QComboBox>("chose");
  QStringList types;
  for (int i = 0; i < type->count(); ++i)
    types << type->itemText(i);
  EXPECT_EQ(types, QStringList({"Normalize each tuple", "Normalize one column", "Normalize each column",
                     "Normalize all", "Standardize each column (mean 0, standard deviation 1)"}));
  for (const char* name : {"startcombo", "endcombo", "compcombo"}) {
    QComboBox* box = Find<QComboBox>(name);
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
      items << box->itemText(i);
    EXPECT_EQ(items, QStringList({"0", "1", "2", "3", "4"})) << name;
  }
  EXPECT_EQ(Find<QComboBox>("endcombo")->currentText(), "4");
  EXPECT_EQ(Find<QLineEdit>("minline")->text(), "0");
  EXPECT_EQ(Find<QLineEdit>("maxline")->text(), "1");
  EXPECT_NE(Find<QLineEdit>("minline")->validator(), nullptr);
  EXPECT_EQ(Find<QLabel>("minlabel")->text(), "lower bound");
  EXPECT_EQ(Find<QLabel>("maxlabel")->text(), "upper bound");
  EXPECT_TRUE(RangeShown());
  EXPECT_FALSE(ComponentShown());

  // OK with nothing touched must yield the full range, columns 0 to 4, with bounds 0 and 1. The
  // visibility checks come before it, since accepting a dialog hides it.
  QTest::mouseClick(Button("OK"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetNormalizationType(), 0);
  EXPECT_EQ(dialog.GetStartIdx(), 0);
  EXPECT_EQ(dialog.GetEndIdx(), 4);
  EXPECT_EQ(dialog.GetComponent(), 0);
  EXPECT_EQ(dialog.GetMinVal(), 0.0f);
  EXPECT_EQ(dialog.GetMaxVal(), 1.0f);
}

TEST_F(NormDialogTest, TheTypeDecidesBetweenRangeAndComponent)
{
  QComboBox* type = Find<QComboBox>("chose");
  choose(type, 1);
  EXPECT_EQ(dialog.GetNormalizationType(), 1);
  EXPECT_FALSE(RangeShown());
  EXPECT_TRUE(ComponentShown());
  choose(Find<QComboBox>("compcombo"), 3);
  EXPECT_EQ(dialog.GetComponent(), 3);
  // Starting from type 1, the order 2, 3, 0 makes each pass a real change of the combo box and
  // ends on type 0, which must bring the range back as well.
  for (int t : {2, 3, 0}) {
    choose(type, t);
    EXPECT_EQ(dialog.GetNormalizationType(), t);
    EXPECT_TRUE(RangeShown()) << t;
    EXPECT_FALSE(ComponentShown()) << t;
  }
  choose(Find<QComboBox>("startcombo"), 2);
  choose(Find<QComboBox>("endcombo"), 1);
  EXPECT_EQ(dialog.GetStartIdx(), 2);
  EXPECT_EQ(dialog.GetEndIdx(), 1); // not checked against the start

  ConsoleCapture console;
  // Called directly because the combo box has only entries 0 to 4 and cannot produce a 7. An
  // unknown type prints the message and shows neither group in full.
  dialog.ChangedType(7);
  EXPECT_EQ(console.Err(), "idx of normalization type not as expected...\n");
  EXPECT_FALSE(RangeShown());
  EXPECT_FALSE(ComponentShown());
}

TEST_F(NormDialogTest, BoundsAreReadWhenOkIsPressed)
{
  QLineEdit* minline = Find<QLineEdit>("minline");
  QLineEdit* maxline = Find<QLineEdit>("maxline");
  minline->clear();
  maxline->clear();
  // Typed key by key so that each character meets the validator. The exponent form is accepted:
  // 2.5e1 is read back as 25.
  QTest::keyClicks(maxline, "2.5e1x"); // the validator drops the letter
  EXPECT_EQ(maxline->text(), "2.5e1");
  QTest::mouseClick(Button("OK"), Qt::LeftButton);
  // The lower bound was left empty, and empty text reads as 0.
  EXPECT_EQ(dialog.GetMinVal(), 0.0f);
  EXPECT_EQ(dialog.GetMaxVal(), 25.0f);
}

TEST_F(NormDialogTest, CancelRejects)
{
  QTest::mouseClick(Button("Cancel"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // Rejected is also the result of a dialog nobody has answered yet, so the hidden window is what
  // shows that the click took effect.
  EXPECT_FALSE(dialog.isVisible());
}

// "Use the ranges of": only the data set's own until others are offered,
// and always for "Normalize each tuple"; "another data set" shows its chooser.
TEST_F(NormDialogTest, RangesOfThisAnotherOrAllDataSets)
{
  QComboBox* ranges = Find<QComboBox>("rangescombo");
  QComboBox* other = Find<QComboBox>("rangesdscombo");
  // Find only records a missing widget, so this stops the test before a null pointer is used
  // below.
  ASSERT_TRUE(ranges && other);
  EXPECT_EQ(Find<QLabel>("rangeslabel")->text(), "Use the ranges of");
  QStringList items;
  for (int i = 0; i < ranges->count(); ++i)
    items << ranges->itemText(i);
  EXPECT_EQ(items, QStringList({"this data set", "another data set",
                                "all data sets of the same dimension"}));
  EXPECT_EQ(ranges->currentIndex(), 0);
  EXPECT_FALSE(ranges->isEnabled()) << "no other data set of this dimension";
  EXPECT_FALSE(other->isVisible());

  dialog.OfferRangesOf({"som", "wine 2"});
  EXPECT_FALSE(ranges->isEnabled()) << "each tuple has its own range";
  QComboBox* type = Find<QComboBox>("chose");
  // Two conditions must hold before the ranges box is enabled: other data sets were offered, and
  // the type is not 0. Only the second was still missing here.
  choose(type, 3);
  ASSERT_TRUE(ranges->isEnabled());
  choose(ranges, 1);
  EXPECT_TRUE(other->isVisible());
  EXPECT_TRUE(Find<QLabel>("rangesdslabel")->isVisible());
  ASSERT_EQ(other->count(), 2);
  EXPECT_EQ(other->itemText(1), "wine 2");
  choose(other, 1);

  // Back to each tuple: its own ranges again.
  choose(type, 0);
  // Returning to type 0 resets the choice itself, not just its visibility, so the ranges have to
  // be chosen again below.
  EXPECT_EQ(ranges->currentIndex(), 0);
  EXPECT_FALSE(other->isVisible());
  choose(type, 2);
  choose(ranges, 1);
  choose(other, 1);
  QTest::mouseClick(Button("OK"), Qt::LeftButton);
  EXPECT_EQ(dialog.GetRangesOf(), GuiNormDialog::AnotherDataSet);
  // The result is a position in the list given to OfferRangesOf: 1 stands for "wine 2".
  EXPECT_EQ(dialog.GetRangesDataSet(), 1);

  choose(ranges, 2);
  EXPECT_FALSE(other->isVisible());
  QTest::mouseClick(Button("OK"), Qt::LeftButton);
  EXPECT_EQ(dialog.GetRangesOf(), GuiNormDialog::AllOfTheDimension);
  // With all data sets chosen there is no single one to name, so the index is -1 even though the
  // chooser was last set to 1.
  EXPECT_EQ(dialog.GetRangesDataSet(), -1);
}
}
