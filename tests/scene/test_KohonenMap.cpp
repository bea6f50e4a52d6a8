// A map brought in from R's kohonen in its own unit order
// (fixtures/kohonen_order.R): its winners are kohonen's unit.classif and its
// terrain's neighbour distances are kohonen's dist.neighbours, unit for unit
// (on a rectangular map over the four units beside each: kohonen's own plot
// averages the four diagonal ones in too).
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vtkActorCollection.h>
#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include "data/DataSetFiles.h"
#include "data/PrototypeTable.h"
#include "data/TupleNames.h"
#include "data/WinnerScan.h"
#include "scene/Grid.h"
#include "support/ConsoleCapture.h"

namespace {

std::string Fixture(const std::string& name)
{
  return std::string(SHOALMARK_SOURCE_DIR) + "/tests/data/fixtures/" + name;
}

struct Kohonen
{
  int width = 0, height = 0;
  std::vector<int> classif;       // 1-based units
  std::vector<double> neighbours; // per unit, kohonen's dist.neighbours
  std::vector<double> beside;     // per unit, over the units at distance 1
};

Kohonen ReadKohonen(const std::string& name, int tuples)
{
  Kohonen k;
  std::ifstream in(Fixture(name));
  in >> k.width >> k.height;
  k.classif.resize(static_cast<size_t>(tuples));
  for (int& u : k.classif)
    in >> u;
  k.neighbours.resize(static_cast<size_t>(k.width * k.height));
  for (double& d : k.neighbours)
    in >> d;
  k.beside.resize(k.neighbours.size());
  for (double& d : k.beside)
    in >> d;
  EXPECT_TRUE(in.good()) << name;
  return k;
}

} // namespace

TEST(KohonenMap, WinnersAndNeighbourDistancesAreKohonensUnitForUnit)
{
  const std::vector<DataSetFiles::Set> sets = DataSetFiles::Read(Fixture("kohonen_order_data.csv"));
  ASSERT_EQ(sets.size(), 1u);
  vtkFloatArray* data = sets[0].array;
  // write.csv's row names are no component.
  ASSERT_EQ(data->GetNumberOfComponents(), 3);
  EXPECT_EQ(TupleNames::Name(data, 0), "1");
  const int tuples = static_cast<int>(data->GetNumberOfTuples());

  for (const MapTopology topology : {MapTopology::Rectangular, MapTopology::Hexagonal}) {
    const bool hex = topology == MapTopology::Hexagonal;
    SCOPED_TRACE(hex ? "hexagonal 5 x 3" : "rectangular 5 x 4");
    const Kohonen k = ReadKohonen(hex ? "kohonen_order_hex.txt" : "kohonen_order_rect.txt", tuples);
    const std::string codes =
        Fixture(hex ? "kohonen_order_codes_hex.csv" : "kohonen_order_codes_rect.csv");
    const vtkSmartPointer<vtkFloatArray> map = PrototypeTable::ReadFile(
        codes, k.width, k.height, topology, PrototypeTable::NodeOrder::Kohonen);
    ASSERT_EQ(map->GetNumberOfTuples(), k.width * k.height);
    EXPECT_STREQ(map->GetComponentName(1), "beta");

    const std::vector<int> winners = WinnerScan::Find(map, data, 3, true);
    int differ = 0;
    for (int t = 0; t < tuples; ++t) {
      const int theirs =
          PrototypeTable::NodeOf(k.classif[static_cast<size_t>(t)] - 1, k.width, k.height, topology,
                                 PrototypeTable::NodeOrder::Kohonen);
      differ += winners[static_cast<size_t>(t)] != theirs ? 1 : 0;
    }
    EXPECT_EQ(differ, 0);

    ConsoleCapture quiet;
    Grid grid;
    grid.SetDim(k.width, k.height);
    grid.SetMode(0);
    grid.SetNodeDist(1.0f);
    grid.SetHeight(1.0f);
    grid.SetSOM(map);
    grid.SetTopology(topology);
    grid.Build();
    // On a hexagonal grid both take the six units around.
    if (hex) {
      EXPECT_EQ(k.beside, k.neighbours);
    }
    for (int u = 0; u < k.width * k.height; ++u) {
      const int node = PrototypeTable::NodeOf(u, k.width, k.height, topology,
                                              PrototypeTable::NodeOrder::Kohonen);
      double ours = 0;
      ASSERT_TRUE(grid.GetNodeQuantity(node % k.width, node / k.width, ours));
      EXPECT_NEAR(ours, k.beside[static_cast<size_t>(u)], 1e-5 * k.beside[static_cast<size_t>(u)])
          << "unit " << u + 1;
    }

    // Kohonen's bottom row is the map's last: drawn as kohonen draws it,
    // not mirrored top to bottom.
    if (!hex) {
      EXPECT_EQ(PrototypeTable::NodeOf(0, 5, 4, topology, PrototypeTable::NodeOrder::Kohonen), 15);
    }
    if (!hex)
      continue;
    // A hexagonal map read in SOM_PAK order instead has other neighbours:
    // its terrain differs from kohonen's.
    const vtkSmartPointer<vtkFloatArray> plain = PrototypeTable::ReadFile(
        codes, k.width, k.height, topology, PrototypeTable::NodeOrder::SomPak);
    Grid other;
    other.SetDim(k.width, k.height);
    other.SetMode(0);
    other.SetNodeDist(1.0f);
    other.SetHeight(1.0f);
    other.SetSOM(plain);
    other.SetTopology(topology);
    other.Build();
    int same = 0;
    for (int u = 0; u < k.width * k.height; ++u) {
      double q = 0;
      other.GetNodeQuantity(u % k.width, u / k.width, q);
      same += std::abs(q - k.beside[static_cast<size_t>(u)]) < 1e-5 * q ? 1 : 0;
    }
    EXPECT_LT(same, k.width * k.height);
  }

  // The table must have a row per node.
  EXPECT_THROW(PrototypeTable::ReadFile(Fixture("kohonen_order_codes_hex.csv"), 4, 4,
                                        MapTopology::Hexagonal, PrototypeTable::NodeOrder::Kohonen),
               PrototypeTable::BadTableException);
}
