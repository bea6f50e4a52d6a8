// The batch program's maps and data meet as the analyst meant: the map's
// transform travels with it and is brought onto raw data, the fit checks
// say what they find (or refuse), kohonen's codes come in, and convert
// keeps labels and takes the columns asked for.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vtkFloatArray.h>

#include "data/DSContainer.h"
#include "data/DataSetFiles.h"
#include "data/DataTransform.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"
#include "data/MapFit.h"
#include "data/Normalizer.h"
#include "data/PrototypeTable.h"
#include "data/TupleNames.h"
#include "data/WinnerScan.h"
#include "support/BatchRun.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

const std::string examples = std::string(SHOALMARK_SOURCE_DIR) + "/examples/";
const std::string iris = examples + "data/iris.csv";

std::string Fixture(const std::string& name)
{
  return std::string(SHOALMARK_SOURCE_DIR) + "/tests/data/fixtures/" + name;
}

// The node index column of a winners table.
std::vector<int> NodesOf(const std::string& table)
{
  std::vector<int> nodes;
  std::istringstream in(table);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string field;
    for (int f = 0; f < 4; ++f)
      std::getline(row, field, ',');
    nodes.push_back(field.empty() ? -1 : std::stoi(field));
  }
  return nodes;
}

class MapsAndDataTest : public ::testing::Test
{
protected:
  void TearDown() override { DSContainer::Delete(); }
  BatchRun::Outcome Run(const std::string& arguments) const { return run(arguments); }

  ScratchDir dir{"shoalmark-mapsdata"};
  BatchRun run{dir.Dir()};
};

} // namespace

// train --standardize keeps the transform with the map; winners and render
// on the raw data find the winners of the standardized data and say so.
TEST_F(MapsAndDataTest, AStandardizedMapBringsRawDataIntoItsUnits)
{
  const std::string map = dir.Path("iris-som.sm");
  const BatchRun::Outcome trained =
      Run("train " + iris + " -W 6 -H 5 --hex --epochs 30 " + "--standardize -o " + map);
  ASSERT_EQ(trained.status, 0) << trained.err;
  const std::string transform = BatchRun::Slurp(map + ".transform");
  EXPECT_NE(transform.find("\ntrained-on iris standardized\nstep standardize 0 3\nsource iris\n"),
            std::string::npos)
      << transform;
  EXPECT_NE(BatchRun::Slurp(map + ".topology").find("\nhexagonal\n"), std::string::npos);

  const BatchRun::Outcome raw = Run("winners " + map + " " + iris + " -o " + dir.Path("w.csv"));
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_EQ(raw.err, "shoalmark-batch: data standardized as the map was trained\nwrote " +
                         dir.Path("w.csv") + "\n");
  // Streamed in parts, the same.
  const BatchRun::Outcome streamed =
      Run("winners " + map + " " + iris + " --stream -o " + dir.Path("ws.csv"));
  ASSERT_EQ(streamed.status, 0) << streamed.err;
  EXPECT_EQ(BatchRun::Slurp(dir.Path("ws.csv")), BatchRun::Slurp(dir.Path("w.csv")));

  // As R writes them (row names first, decimal commas in a ';' file), read
  // in parts: every part reads its columns as the whole file does.
  std::ifstream flowersIn(iris);
  std::string r =
      "\"\";\"sepal length\";\"sepal width\";\"petal length\";\"petal width\";\"species\"\n";
  std::string line;
  std::getline(flowersIn, line);
  for (int k = 1; std::getline(flowersIn, line); ++k) {
    std::replace(line.begin(), line.end(), ',', ';');
    std::replace(line.begin(), line.end(), '.', ',');
    r += "\"" + std::to_string(k) + "\";" + line + "\n";
  }
  const BatchRun::Outcome european = Run("winners " + map + " " + dir.Write("iris-r.csv", r) +
                                         " --stream -o " + dir.Path("wr.csv"));
  ASSERT_EQ(european.status, 0) << european.err;
  EXPECT_EQ(BatchRun::Slurp(dir.Path("wr.csv")), BatchRun::Slurp(dir.Path("w.csv")));

  // The winners of the data standardized here, on the map read back.
  const std::vector<DataSetFiles::Set> maps = DataSetFiles::Read(map);
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].topology, MapTopology::Hexagonal);
  EXPECT_EQ(MapFit::TrainedOn(maps[0].array), "iris standardized");
  const std::vector<DataSetFiles::Set> flowers = DataSetFiles::Read(iris);
  vtkFloatArray* data = flowers[0].array;
  auto standardized = vtkSmartPointer<vtkFloatArray>::New();
  Normalizer::standardize(data, standardized, 0, 3);
  EXPECT_EQ(NodesOf(BatchRun::Slurp(dir.Path("w.csv"))),
            WinnerScan::Find(maps[0].array, standardized, 4, true));

  // The picture says it too.
  const BatchRun::Outcome drawn =
      Run("render --som " + map + " --data " + iris + " --settings " + examples +
          "settings/iris_view.txt --scale --size 200x150 -o " + dir.Path("iris.png"));
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_NE(drawn.err.find("shoalmark-batch: data standardized as the map was trained\n"),
            std::string::npos)
      << drawn.err;

  EXPECT_EQ(
      Run("train " + iris + " -W 2 -H 2 --standardize --normalize -o " + dir.Path("x.sm")).err,
      "shoalmark-batch: train takes --standardize or --normalize, not both\n");
}

// Wider data are used in part, data naming a component otherwise are
// refused, a crowded node is named: each where the batch program's user
// looks.
TEST_F(MapsAndDataTest, FitChecksSayWhatTheyFind)
{
  const std::string map = dir.Path("map.sm");
  ASSERT_EQ(Run("train " + iris + " -W 4 -H 3 --epochs 10 -o " + map).status, 0);
  std::ifstream in(iris);
  std::string header, line, wider, swapped, far;
  std::getline(in, header);
  wider = "sepal length,sepal width,petal length,petal width,extra\n";
  swapped = "sepal length,petal length,sepal width,petal width\n";
  far = "sepal length,sepal width,petal length,petal width\n";
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream row(line);
    for (std::string v; std::getline(row, v, ',');)
      f.push_back(v);
    wider += f[0] + "," + f[1] + "," + f[2] + "," + f[3] + ",1\n";
    swapped += f[0] + "," + f[2] + "," + f[1] + "," + f[3] + "\n";
    // In millimetres: every flower wins one corner.
    far += std::to_string(std::stod(f[0]) * 10 + 100) + "," + std::to_string(std::stod(f[1]) * 10) +
           "," + std::to_string(std::stod(f[2]) * 10) + "," + std::to_string(std::stod(f[3]) * 10) +
           "\n";
  }
  const BatchRun::Outcome w =
      Run("winners " + map + " " + dir.Write("wider.csv", wider) + " -o " + dir.Path("w.csv"));
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.err, "shoalmark-batch: winners from the first 4 of 5 components\nwrote " +
                       dir.Path("w.csv") + "\n");

  const BatchRun::Outcome s =
      Run("winners " + map + " " + dir.Write("swapped.csv", swapped) + " -o " + dir.Path("s.csv"));
  EXPECT_EQ(s.status, 2);
  EXPECT_EQ(s.err, "shoalmark-batch: " + dir.Path("swapped.csv") +
                       ": component 1 is \"sepal width\" in the map and \"petal length\" in the "
                       "data\n");
  EXPECT_FALSE(fs::exists(dir.Path("s.csv")));

  const BatchRun::Outcome f =
      Run("winners " + map + " " + dir.Write("far.csv", far) + " -o " + dir.Path("f.csv") +
          " --quiet");
  EXPECT_EQ(f.err, "");
  const BatchRun::Outcome said =
      Run("winners " + map + " " + dir.Path("far.csv") + " -o " + dir.Path("f.csv"));
  EXPECT_EQ(f.status, 0);
  const std::vector<int> nodes = NodesOf(BatchRun::Slurp(dir.Path("f.csv")));
  const int node = nodes[0];
  EXPECT_EQ(std::count(nodes.begin(), nodes.end(), node), 150);
  const std::string crowded = "shoalmark-batch: 100 % of tuples win node (" +
                              std::to_string(node % 4) + ", " + std::to_string(node / 4) +
                              "): are the map and the data in the same units?\n";
  EXPECT_EQ(said.err, crowded + "wrote " + dir.Path("f.csv") + "\n");
  const BatchRun::Outcome hits = Run("winners " + map + " " + dir.Path("far.csv") +
                                     " --hits --stream -o " + dir.Path("h.csv"));
  EXPECT_EQ(hits.err, crowded + "wrote " + dir.Path("h.csv") + "\n");
}

// The README's way in from R's kohonen, and a hexagonal map kept in the
// native format.
TEST_F(MapsAndDataTest, KohonensCodesComeInInKohonensOrder)
{
  const std::string map = dir.Path("kohonen.sm");
  const BatchRun::Outcome o = Run("convert --som 5 3 --hex --order kohonen " +
                                  Fixture("kohonen_order_codes_hex.csv") + " " + map);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<DataSetFiles::Set> back = DataSetFiles::Read(map);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].type, SOM);
  EXPECT_EQ(back[0].width, 5);
  EXPECT_EQ(back[0].height, 3);
  EXPECT_EQ(back[0].topology, MapTopology::Hexagonal);
  const vtkSmartPointer<vtkFloatArray> expected =
      PrototypeTable::ReadFile(Fixture("kohonen_order_codes_hex.csv"), 5, 3, MapTopology::Hexagonal,
                               PrototypeTable::NodeOrder::Kohonen);
  for (vtkIdType n = 0; n < expected->GetNumberOfValues(); ++n)
    EXPECT_EQ(back[0].array->GetValue(n), expected->GetValue(n)) << n;

  EXPECT_EQ(Run("convert --som 4 4 " + Fixture("kohonen_order_codes_hex.csv") + " " + map).err,
            "shoalmark-batch: " + Fixture("kohonen_order_codes_hex.csv") +
                ": the table has 15 rows for the 4 x 4 = 16 nodes\n");
  EXPECT_EQ(
      Run("convert --som 5 3 --order upside " + Fixture("kohonen_order_codes_hex.csv") + " " + map)
          .err,
      "shoalmark-batch: option --order takes kohonen or sompak, not 'upside'\n");
}

// Labels stay with the data in every output format; --columns, --labels
// and --row-names choose what a CSV file gives.
TEST_F(MapsAndDataTest, ConvertKeepsLabelsAndTakesTheColumnsAskedFor)
{
  const std::string csv = dir.Write("cars.csv", "\"\",\"mpg\",\"cyl\",\"class\",\"gear\"\n"
                                                "\"Mazda RX4\",21,6,\"sport\",4\n"
                                                "\"Datsun 710\",22.8,4,\"compact\",4\n"
                                                "\"Valiant\",NA,6,\"compact\",3\n");
  ASSERT_EQ(Run("convert " + csv + " " + dir.Path("out.csv")).status, 0);
  EXPECT_EQ(BatchRun::Slurp(dir.Path("out.csv")),
            "\"\",mpg,cyl,gear,class\nMazda RX4,21,6,4,sport\nDatsun 710,22.8,4,4,compact\n"
            "Valiant,NA,6,3,compact\n");
  ASSERT_EQ(Run("convert " + csv + " " + dir.Path("out.dat")).status, 0);
  EXPECT_EQ(BatchRun::Slurp(dir.Path("out.dat")),
            "3\n#n mpg cyl gear\n21 6 4 sport\n22.8 4 4 compact\nx 6 3 compact\n");

  // Native output keeps the labels beside it, and refuses the missing value.
  const BatchRun::Outcome refused = Run("convert " + csv + " " + dir.Path("out.sm"));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("holds missing values"), std::string::npos);
  const BatchRun::Outcome chosen = Run("convert " + csv + " " + dir.Path("out.sm") +
                                       " --columns cyl,5 --labels gear --row-names");
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  const std::vector<DataSetFiles::Set> back = DataSetFiles::Read(dir.Path("out.sm"));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].array->GetNumberOfComponents(), 1);
  EXPECT_STREQ(back[0].array->GetComponentName(0), "cyl");
  EXPECT_EQ(back[1].type, CLUSTER);
  EXPECT_STREQ(back[1].array->GetName(), "cars labels");
  EXPECT_EQ(LabelTexts::Get(back[1].array), (std::vector<std::string>{"4", "3"}));
  EXPECT_EQ(LabelSet::Indices(back[1].array), (std::vector<int>{0, 0, 1}));

  // Without --row-names the names are a column of texts: labels.
  EXPECT_EQ(Run("convert " + csv + " " + dir.Path("x.sm") + " --columns nope").err,
            "shoalmark-batch: --columns: the file has no column 'nope'\n");
  EXPECT_EQ(
      Run("convert " + examples + "data/iris-som.sm " + dir.Path("x.sm") + " --row-names").err,
      "shoalmark-batch: " + examples +
          "data/iris-som.sm: --columns, --labels and --row-names choose the columns of a "
          "CSV file\n");
}
