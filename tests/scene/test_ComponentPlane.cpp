// The component plane of a map in its own units: the bundled iris map, whose
// components run from about 0.1 to 7.9, drawn as the batch program draws it
// (the settings file's grid type 1, mapped values scaled for the fish only).
// The terrain must show its component over the component's own range, in
// more than one colour and within the record's relief, while the colour bar
// reads the data's own values.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>

#include "data/DSContainer.h"
#include "data/DataSetFiles.h"
#include "scene/FishBatch.h"
#include "scene/Grid.h"
#include "scene/Renderer.h"
#include "scene/SceneLegend.h"
#include "state/Settings.h"
#include "support/ConsoleCapture.h"
#include "support/FrameGrab.h"

namespace {

const std::string kExamples = std::string(SHOALMARK_SOURCE_DIR) + "/examples/";

// Stores the first set of a file under its own name; returns the name.
std::string Load(const std::string& path)
{
  DataSetFiles::Set set = DataSetFiles::Read(path).front();
  DSContainer::GetMe()->AddDS(set.array, set.width, set.height, set.type, set.topology);
  return set.array->GetName();
}

// The bundled iris settings with line 20 (the grid type) replaced.
std::string SettingsWithGridType(const QTemporaryDir& dir, int gridType)
{
  std::ifstream in(kExamples + "settings/iris_view.txt");
  std::ostringstream out;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n)
    out << (n == 20 ? std::to_string(gridType) : line) << '\n';
  const std::string path = dir.path().toStdString() + "/iris_cp.txt";
  std::ofstream(path) << out.str();
  return path;
}

bool IsBackground(const Frame::Pixel& p)
{
  return std::abs(p.r - 26) <= 2 && std::abs(p.g - 51) <= 2 && std::abs(p.b - 102) <= 2;
}

// Hues (in steps of 1/50) that at least 2 % of the terrain's pixels show.
int TerrainHues(const Frame& f)
{
  std::map<int, int> bins;
  int terrain = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const Frame::Pixel p = f.At(x, y);
      const Hsv c = ToHsv(p);
      if (IsBackground(p) || c.s < 0.3 || c.v < 0.15)
        continue;
      ++bins[static_cast<int>(c.h * 50)];
      ++terrain;
    }
  int shown = 0;
  for (const auto& bin : bins)
    shown += bin.second * 50 >= terrain;
  return shown;
}

TEST(ComponentPlane, IrisMapInItsOwnUnitsShowsItsComponentWithinTheRelief)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ConsoleCapture quiet;
  Renderer* r = Renderer::CreateOffscreen(640, 480);
  ASSERT_NE(r, nullptr);
  Settings set;
  set.fromFile(SettingsWithGridType(dir, 1));
  set.setSomDS(Load(kExamples + "data/iris-som.sm"));
  set.setDataset(Load(kExamples + "data/iris.csv"));
  set.setVisType(1);
  set.setDisplayScaling(true);
  ASSERT_EQ(set.getGridType(), 1);

  for (int colourMap : {Grid::HueRamp, Grid::Viridis}) {
    SCOPED_TRACE(colourMap == Grid::HueRamp ? "hue ramp" : "viridis");
    set.setColourMap(colourMap);
    r->Render(&set);
    Grid* grid = r->GetGrid();
    // The relief: from 0 to the record's grid leveling, both reached.
    float lo = 1e30f, hi = -1e30f;
    for (int j = 0; j < grid->GetRows(); ++j)
      for (int i = 0; i < grid->GetColumns(); ++i) {
        lo = std::min(lo, grid->getHeights()[j][i]);
        hi = std::max(hi, grid->getHeights()[j][i]);
      }
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, set.getGridLeveling());

    // The bar reads the component's own values, and its ends differ in colour.
    double range[2];
    ASSERT_TRUE(grid->GetQuantityRange(range));
    EXPECT_GT(range[0], 4.0); // sepal length, in centimetres
    EXPECT_LT(range[1], 8.0);
    vtkLookupTable* bar = r->GetLegend()->GetBarTable();
    EXPECT_DOUBLE_EQ(bar->GetRange()[0], range[0]);
    EXPECT_DOUBLE_EQ(bar->GetRange()[1], range[1]);
    double low[3], high[3];
    bar->GetColor(range[0], low);
    bar->GetColor(range[1], high);
    EXPECT_GT(std::abs(low[0] - high[0]) + std::abs(low[1] - high[1]) + std::abs(low[2] - high[2]),
              0.5);

    // The terrain alone in the frame: several colours, not one saturated one.
    r->SetLegendVisible(false);
    for (int k = 0; k < r->GetNumberOfBatches(); ++k)
      r->GetBatch(k)->GetActor()->VisibilityOff();
    const Frame f = GrabFrame(r->GetRenderWindow());
    EXPECT_GE(TerrainHues(f), colourMap == Grid::HueRamp ? 4 : 8);
    r->SetLegendVisible(true);
  }
  Renderer::Delete();
  DSContainer::Delete();
}

} // namespace
