// The automatic mapping: ranking by sample variance, and the panel's button.
#include "gui/AutoMapping.h"

#include "data/DSContainer.h"
#include "state/Settings.h"
#include "gui/GuiMapping.h"
#include "gui/GuiVisSetup.h"
#include "support/ComboChoice.h"
#include "support/ConsoleCapture.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <set>
#include <vector>

namespace
{
// Four tuples per component, m +- a, so that the sample variance is 4a^2/3.
vtkSmartPointer<vtkFloatArray> withVariances(const std::vector<float>& variances, int tuples = 4)
{
  auto a = vtkSmartPointer<vtkFloatArray>::New();
  const int d = static_cast<int>(variances.size());
  a->SetNumberOfComponents(d);
  a->SetNumberOfTuples(tuples);
  // For a wanted variance of 0.10, amp is sqrt(0.075), about 0.274. Four values at 0.5 +- amp give
  // a squared deviation sum of 0.3, and dividing by n - 1 = 3 returns 0.10. With another tuple
  // count the variance differs from the one asked for, unless that is 0.
  for (int c = 0; c < d; ++c)
  {
    const float amp = std::sqrt(3.0f * variances[c] / 4.0f);
    for (int t = 0; t < tuples; ++t)
      a->SetComponent(t, c, 0.5f + (t % 2 ? amp : -amp));
  }
  return a;
}

// parameter -> component of a proposal; -1 where none.
std::vector<int> asMapping(const std::vector<AutoMapping::Assignment>& proposal)
{
  // One slot for each parameter 0 to 16. If a proposal named a parameter twice, the later
  // assignment would win here.
  std::vector<int> m(17, -1);
  for (const AutoMapping::Assignment& a : proposal)
    m[a.parameter] = a.component;
  return m;
}
} // namespace

TEST(AutoMapping, ThreeComponentsDriveTheColour)
{
  // Ranked by variance the components come as 1 (0.10), 2 (0.05), 0 (0.02), and take parameters
  // 13, 12 and 14 in that order.
  const auto proposal = AutoMapping::Propose(withVariances({ 0.02f, 0.10f, 0.05f }));
  ASSERT_EQ(proposal.size(), 3u);
  EXPECT_EQ(proposal[0].component, 1);
  EXPECT_EQ(proposal[0].parameter, 13);
  EXPECT_NEAR(proposal[0].variance, 0.10f, 1e-5);
  EXPECT_EQ(proposal[1].component, 2);
  EXPECT_EQ(proposal[1].parameter, 12);
  EXPECT_EQ(proposal[2].component, 0);
  EXPECT_EQ(proposal[2].parameter, 14);
  EXPECT_NEAR(proposal[2].variance, 0.02f, 1e-5);
}

TEST(AutoMapping, SeventeenAndTwentyComponents)
{
  // Variances rise with the component number, so the ranking reads off directly.
  const int ranking[17] = { 13, 12, 14, 15, 16, 0, 2, 4, 6, 9, 11, 1, 3, 5, 7, 8, 10 };
  // 17 components fill every parameter exactly once; 20 leave three components over.
  for (int d : { 17, 20 })
  {
    std::vector<float> v;
    for (int c = 0; c < d; ++c)
      v.push_back(0.001f * static_cast<float>(c + 1));
    const std::vector<int> m = asMapping(AutoMapping::Propose(withVariances(v)));
    std::set<int> used;
    for (int p = 0; p < 17; ++p)
    {
      EXPECT_NE(m[p], -1) << "d " << d << " parameter " << p;
      used.insert(m[p]);
    }
    // Seventeen distinct values, with -1 ruled out above, mean that no component drives two
    // parameters.
    EXPECT_EQ(used.size(), 17u) << d;
    // With d = 20, rank 0 (parameter 13) gets component 19 and rank 16 (parameter 10) gets
    // component 3, so components 0 to 2 stay unused.
    for (int t = 0; t < 17; ++t)
      EXPECT_EQ(m[ranking[t]], d - 1 - t) << "d " << d << " rank " << t;
    // The components of smallest variance drive nothing.
    for (int c = 0; c < d - 17; ++c)
      EXPECT_EQ(used.count(c), 0u) << c;
  }
}

TEST(AutoMapping, TiesGoByComponentNumber)
{
  // All constant; and a single tuple, which has no sample variance.
  for (int tuples : { 4, 1, 0 })
  {
    // Among equal variances the highest component number ranks first, so 3, 2, 1, 0 take
    // parameters 13, 12, 14, 15. An array without tuples must still yield one assignment per
    // component.
    const auto proposal = AutoMapping::Propose(withVariances({ 0.0f, 0.0f, 0.0f, 0.0f }, tuples));
    ASSERT_EQ(proposal.size(), 4u) << tuples;
    EXPECT_EQ(proposal[0].component, 3);
    EXPECT_EQ(proposal[0].parameter, 13);
    EXPECT_EQ(proposal[1].component, 2);
    EXPECT_EQ(proposal[1].parameter, 12);
    EXPECT_EQ(proposal[3].component, 0);
    EXPECT_EQ(proposal[3].parameter, 15);
  }
  // Sorted ascending, equal variances by ascending component.
  const auto sorted = AutoMapping::SortedVariances(withVariances({ 0.05f, 0.01f, 0.05f }));
  // Each entry is a variance and its component. Read from the end, this order gives the higher
  // component first on a tie, as the proposals above have it.
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].second, 1);
  EXPECT_EQ(sorted[1].second, 0);
  EXPECT_EQ(sorted[2].second, 2);
}

namespace
{
void store(const std::string& name, vtkSmartPointer<vtkFloatArray> a, format type, int w = -1,
  int h = -1)
{
  a->SetName(name.c_str());
  DSContainer::GetMe()->AddDS(a, w, h, type);
}
} // namespace

TEST(AutoMapping, PanelButtonWritesTheRecordAndRefreshesTheEditor)
{
  // The container is shared by the whole process, so it is emptied before and after, lest data
  // sets leak between tests.
  DSContainer::Delete();
  store("som", withVariances({ 0.02f, 0.10f, 0.05f }), SOM, 2, 2);
  GuiVisSetup panel(nullptr, "setup");
  Settings* s = panel.GetSettings(panel.GetCurrentSettingsIndex());
  ASSERT_NE(s, nullptr);
  // The arguments are component, then parameter. Parameter 0 is not among the three that the
  // button assigns here, so component 2 ends up driving both 0 and 12.
  panel.SetMapping(2, 0); // an earlier manual choice stays
  ConsoleCapture console;
  QTest::mouseClick(panel.findChild<QPushButton*>("automatic button"), Qt::LeftButton);
  EXPECT_NE(console.Out().find(" row: 1 variance: 0.1"), std::string::npos) << console.Out();
  for (int p = 0; p < 17; ++p)
  {
    const int expected = p == 13 ? 1 : p == 12 ? 2 : p == 14 ? 0 : p == 0 ? 2 : -1;
    // The stored settings and the editor widget are checked separately, since the button has to
    // update both.
    EXPECT_EQ(s->getMapping(p), expected) << p;
    EXPECT_EQ(panel.GetMappingWidget()->GetCompForFeature(p), expected) << p;
  }
  // Twice gives the same.
  QTest::mouseClick(panel.findChild<QPushButton*>("automatic button"), Qt::LeftButton);
  EXPECT_EQ(s->getMapping(13), 1);
  EXPECT_FLOAT_EQ(s->getNodeDistance(), -1.0f);
  DSContainer::Delete();
}

TEST(AutoMapping, TypeTwoTakesTheExtraDataSet)
{
  DSContainer::Delete();
  // The variances tell which data set was ranked: "data 1" puts component 0 on parameter 13, while
  // "data 2", or the tie in "som", would put component 2 there.
  store("som", withVariances({ 0.01f, 0.01f, 0.01f }), SOM, 2, 2);
  store("data 1", withVariances({ 0.09f, 0.02f, 0.01f }), DATA);
  store("data 2", withVariances({ 0.01f, 0.02f, 0.09f }), DATA);
  GuiVisSetup panel(nullptr, "setup");
  choose(panel.findChild<QComboBox*>("vis type combo box"), 2);
  // The shown data set stays "data 2", the extra data becomes "data 1".
  choose(panel.findChild<QComboBox*>("extraDscombo"), 0);
  Settings* s = panel.GetSettings(panel.GetCurrentSettingsIndex());
  ASSERT_NE(s, nullptr);
  // Both selections are confirmed before the click; otherwise a wrong combo index would look like
  // a ranking error.
  ASSERT_EQ(s->getDataset(), "data 2");
  ASSERT_EQ(s->getMappingDataset(), "data 1");
  QTest::mouseClick(panel.findChild<QPushButton*>("automatic button"), Qt::LeftButton);
  EXPECT_EQ(s->getMapping(13), 0);
  EXPECT_EQ(s->getMapping(12), 1);
  EXPECT_EQ(s->getMapping(14), 2);
  DSContainer::Delete();
}

TEST(AutoMapping, TheConsoleListingNamesTheComponents)
{
  DSContainer::Delete();
  auto som = withVariances({ 0.02f, 0.10f, 0.05f });
  // Component 0 is left unnamed on purpose: its line must show the number alone, without a gap for
  // the name.
  som->SetComponentName(1, "ash");
  som->SetComponentName(2, "color intensity");
  store("som", som, SOM, 2, 2);
  GuiVisSetup panel(nullptr, "setup");
  ConsoleCapture console;
  QTest::mouseClick(panel.findChild<QPushButton*>("automatic button"), Qt::LeftButton);
  const std::string out = console.Out();
  // The newline in the pattern fixes the end of the line, so nothing may follow the parameter
  // number.
  EXPECT_NE(out.find(" row: 1 ash variance: 0.1 parameter: 13\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" row: 2 color intensity variance: 0.05 parameter: 12\n"), std::string::npos);
  EXPECT_NE(out.find(" row: 0 variance: 0.02 parameter: 14\n"), std::string::npos);
  DSContainer::Delete();
}

// Fish that show every component over its own range rank the components by
// how they spread within that range, not by their units.
TEST(AutoMapping, WithDisplayScalingUnitsDoNotDecideTheRank)
{
  auto data = vtkSmartPointer<vtkFloatArray>::New();
  data->SetNumberOfComponents(3);
  // Component 0 in the hundreds, bunched at its ends' middle; component 1
  // small, spread over its whole range; component 2 constant.
  const float tuples[6][3] = { { 100, 0.0f, 7 }, { 1000, 0.0f, 7 }, { 540, 0.0f, 7 },
                               { 560, 1.0f, 7 }, { 550, 1.0f, 7 }, { 555, 1.0f, 7 } };
  for (const auto& t : tuples)
    data->InsertNextTypedTuple(t);
  // Unscaled, component 0 has a variance of about 81000 against 0.3 for component 1.
  EXPECT_EQ(AutoMapping::Propose(data)[0].component, 0);
  const auto scaled = AutoMapping::ProposeScaled(data);
  ASSERT_EQ(scaled.size(), 3u);
  // Divided by its range of 900, component 0 drops to a variance of about 0.1, below the 0.3 of
  // component 1, whose range is already 1.
  EXPECT_EQ(scaled[0].component, 1);
  EXPECT_EQ(scaled[1].component, 0);
  EXPECT_EQ(scaled[2].component, 2);
  // A constant component has a range of zero; it must come out as 0, not as the NaN of a division
  // by that range.
  EXPECT_FLOAT_EQ(scaled[2].variance, 0.0f);
  // Scaling changes which component ranks first, not which parameter the first rank receives.
  EXPECT_EQ(scaled[0].parameter, AutoMapping::Propose(data)[0].parameter);
}
