#include "data/DSContainer.h"
#include "data/DataSetFiles.h"
#include "data/MissingValues.h"
#include "data/SomPakFile.h"
#include "data/LabelSet.h"
#include "data/NodeStatistics.h"
#include "data/SomTrainer.h"
#include "data/WinnerScan.h"
#include "data/WinnersTable.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include "support/ScratchDir.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name)
{
  return std::string(SHOALMARK_SOURCE_DIR) + "/tests/data/fixtures/" + name;
}

vtkSmartPointer<vtkFloatArray> ReadRows(std::istream& in, int rows, int components)
{
  auto array = vtkSmartPointer<vtkFloatArray>::New();
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(rows);
  for (int n = 0; n < rows * components; ++n) {
    std::string word;
    in >> word;
    array->SetValue(n, word == "nan" ? std::nanf("") : std::stof(word));
  }
  return array;
}

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

vtkSmartPointer<vtkFloatArray> Random(int tuples, int components, double missing, unsigned seed)
{
  std::mt19937 random(seed);
  std::normal_distribution<float> value(0.0f, 1.0f);
  std::bernoulli_distribution gone(missing);
  auto data = vtkSmartPointer<vtkFloatArray>::New();
  data->SetNumberOfComponents(components);
  data->SetNumberOfTuples(tuples);
  for (vtkIdType n = 0; n < data->GetNumberOfValues(); ++n)
    data->SetValue(n, (n / components) % 3 + value(random));
  for (vtkIdType n = 0; n < data->GetNumberOfValues(); ++n)
    if (gone(random))
      data->SetValue(n, std::nanf(""));
  return data;
}

std::vector<float> Values(vtkFloatArray* a)
{
  return std::vector<float>(a->GetPointer(0), a->GetPointer(0) + a->GetNumberOfValues());
}

} // namespace

// Winners, distances and both errors of data with missing values against
// numpy's computation of the same rule (fixtures/missing_reference.py).
TEST(MissingValuesTest, WinnersDistancesAndErrorsFollowTheNumpyReference)
{
  std::ifstream in(Fixture("missing_reference.txt"));
  ASSERT_TRUE(in.is_open());
  int tuples = 0, d = 0, width = 0, height = 0;
  in >> tuples >> d >> width >> height;
  auto data = ReadRows(in, tuples, d);
  auto codes = ReadRows(in, width * height, d);
  std::vector<int> winners(tuples);
  std::vector<double> distances(tuples);
  for (int k = 0; k < tuples; ++k)
    in >> winners[k] >> distances[k];
  double qe = 0, te = 0;
  in >> qe >> te;
  ASSERT_TRUE(in.good());

  // Unmarked, the NaN are values that are not finite: tuples with them go
  // to node 0 or another one by the old comparison, not by the rule.
  EXPECT_NE(WinnerScan::Find(codes, data, d, true), winners);
  MissingValues::Mark(data);
  for (bool doubleSum : {true, false}) {
    EXPECT_EQ(WinnerScan::Find(codes, data, d, doubleSum), winners) << doubleSum;
    EXPECT_EQ(WinnerScan::FindSequential(codes, data, d, doubleSum), winners) << doubleSum;
  }
  EXPECT_EQ(MissingValues::EmptyTuples(data, d), 3);

  const std::vector<std::string> rows = Lines(WinnersTable::Csv(codes, width, data, false));
  ASSERT_EQ(rows.size(), static_cast<size_t>(tuples) + 1);
  for (int k = 0; k < tuples; ++k) {
    SCOPED_TRACE(rows[k + 1]);
    if (winners[k] < 0) {
      EXPECT_EQ(rows[k + 1], std::to_string(k) + ",,,,");
      continue;
    }
    std::istringstream row(rows[k + 1]);
    std::string field;
    for (int f = 0; f < 4; ++f)
      std::getline(row, field, ',');
    EXPECT_EQ(std::stoi(field), winners[k]);
    std::getline(row, field, ',');
    EXPECT_NEAR(std::stod(field), distances[k], 1e-7 * distances[k]);
  }
  const std::vector<std::string> hits = Lines(WinnersTable::Csv(codes, width, data, true));
  long long counted = 0;
  for (size_t n = 1; n < hits.size(); ++n)
    counted += std::stoll(hits[n].substr(hits[n].rfind(',') + 1));
  EXPECT_EQ(counted, tuples - 3);

  // Node hits, errors and labels leave the tuples without values out.
  const NodeStatistics statistics(codes, data);
  EXPECT_EQ(statistics.WithoutValues(), 3);
  std::vector<long long> hitsOf(static_cast<size_t>(width * height), 0);
  std::vector<double> errorOf(hitsOf.size(), 0.0);
  for (int k = 0; k < tuples; ++k)
    if (winners[k] >= 0) {
      ++hitsOf[static_cast<size_t>(winners[k])];
      errorOf[static_cast<size_t>(winners[k])] += distances[k];
    }
  EXPECT_EQ(statistics.Hits(), hitsOf);
  for (size_t n = 0; n < hitsOf.size(); ++n)
    if (hitsOf[n] > 0) {
      EXPECT_NEAR(statistics.NodeError()[n], errorOf[n] / hitsOf[n], 1e-7 * errorOf[n]) << n;
    }
  const NodeStatistics::Labels labels =
      statistics.CountLabels(LabelSet::Make("labels", std::vector<std::string>(tuples, "x")));
  long long labelled = 0;
  for (const auto& node : labels.counts)
    for (const auto& count : node)
      labelled += count.second;
  EXPECT_EQ(labelled, tuples - 3);
  EXPECT_EQ(NodeStatistics(codes, data, statistics.Winners()).Hits(), hitsOf);

  EXPECT_NEAR(SomTrainer::QuantisationError(codes, data), qe, 1e-6 * qe);
  EXPECT_DOUBLE_EQ(SomTrainer::TopographicError(codes, width, height, false, data), te);
}

// A map trained by R's kohonen on data with NA (fixtures/kohonen_na.R):
// every tuple kohonen's map() places with its default maxNA.fraction (the
// training's, 0.5) wins the same node here; the rows it leaves out have
// more missing than that, and those with nothing present get no winner.
TEST(MissingValuesTest, KohonenMapsWinTheSameNodesAsKohonensMap)
{
  std::ifstream in(Fixture("kohonen_na.txt"));
  ASSERT_TRUE(in.is_open());
  int tuples = 0, d = 0, nodes = 0;
  in >> tuples >> d >> nodes;
  auto data = ReadRows(in, tuples, d);
  auto codes = ReadRows(in, nodes, d);
  std::vector<int> theirs(tuples);
  for (int& w : theirs)
    in >> w;
  ASSERT_TRUE(in.good());
  MissingValues::Mark(data);
  const std::vector<int> ours = WinnerScan::Find(codes, data, d, true);
  int placed = 0;
  for (int k = 0; k < tuples; ++k) {
    int missing = 0;
    for (int c = 0; c < d; ++c)
      missing += std::isnan(data->GetComponent(k, c)) ? 1 : 0;
    if (theirs[k] >= 0) {
      ++placed;
      EXPECT_EQ(ours[k], theirs[k]) << "tuple " << k;
    } else {
      EXPECT_GT(missing, d / 2) << "tuple " << k;
      EXPECT_EQ(ours[k] < 0, missing == d) << "tuple " << k;
    }
  }
  EXPECT_EQ(placed, tuples - 4);
}

TEST(MissingValuesTest, TrainingUsesThePresentValuesOnly)
{
  auto data = Random(3000, 6, 0.1, 3);
  // Two tuples with nothing present, and a component present in one tuple only.
  for (int c = 0; c < 6; ++c) {
    data->SetComponent(10, c, std::nanf(""));
    data->SetComponent(2000, c, std::nanf(""));
  }
  for (vtkIdType k = 1; k < 3000; ++k)
    data->SetComponent(k, 5, std::nanf(""));
  SomTrainer::Options options;
  options.width = 6;
  options.height = 5;
  options.epochs = 10;
  options.threads = 1;

  // Unmarked, NaN is refused as before.
  EXPECT_THROW(SomTrainer::Train(data, options), SomTrainer::BadInputException);
  MissingValues::Mark(data);
  const SomTrainer::Result one = SomTrainer::Train(data, options);
  EXPECT_EQ(one.emptyTuples, 2);
  for (float v : Values(one.codebook))
    EXPECT_TRUE(std::isfinite(v));
  // The lone value of component 5 pulls every node that reaches it.
  EXPECT_FLOAT_EQ(one.codebook->GetComponent(0, 5), data->GetComponent(0, 5));
  EXPECT_GT(one.quantisationError, 0.0);
  for (int threads : {4, 0}) {
    options.threads = threads;
    const SomTrainer::Result many = SomTrainer::Train(data, options);
    EXPECT_EQ(Values(one.codebook), Values(many.codebook));
    EXPECT_EQ(one.epochErrors, many.epochErrors);
    EXPECT_EQ(one.topographicError, many.topographicError);
  }

  // A set marked as holding missing values but without any trains as the
  // same set unmarked, bit for bit.
  auto complete = Random(2000, 4, 0.0, 9);
  options.initialisation = SomTrainer::RandomTuples;
  const SomTrainer::Result plain = SomTrainer::Train(complete, options);
  MissingValues::Mark(complete);
  const SomTrainer::Result marked = SomTrainer::Train(complete, options);
  EXPECT_EQ(Values(plain.codebook), Values(marked.codebook));
  EXPECT_EQ(plain.quantisationError, marked.quantisationError);

  // Nothing present anywhere: nothing to train on.
  auto empty = Random(20, 3, 1.0, 1);
  MissingValues::Mark(empty);
  try {
    SomTrainer::Train(empty, options);
    ADD_FAILURE() << "trained on no values";
  } catch (const SomTrainer::BadInputException& e) {
    EXPECT_EQ(e.reason(), "the data set holds no values");
  }
}

namespace {

// The array's values as text: "NA" (R, pandas) or "x" (SOM_PAK) for a NaN.
std::string Rows(vtkFloatArray* a, const char* missing, char separator)
{
  std::ostringstream out;
  out.precision(9);
  for (vtkIdType k = 0; k < a->GetNumberOfTuples(); ++k) {
    for (int c = 0; c < a->GetNumberOfComponents(); ++c) {
      if (c > 0)
        out << separator;
      const float v = a->GetComponent(k, c);
      if (std::isnan(v))
        out << missing;
      else
        out << v;
    }
    out << '\n';
  }
  return out.str();
}

} // namespace

// The numpy reference again, its data read from a CSV file with "NA" and
// empty cells and from a SOM_PAK data file with "x": the same values, marked,
// the same winners, distances and errors; training on them gives the
// training on the array itself, bit for bit; the native format refuses them.
TEST(MissingValuesTest, CsvAndSomPakFilesCarryThemThroughWinnersErrorsAndTraining)
{
  std::ifstream in(Fixture("missing_reference.txt"));
  ASSERT_TRUE(in.is_open());
  int tuples = 0, d = 0, width = 0, height = 0;
  in >> tuples >> d >> width >> height;
  auto data = ReadRows(in, tuples, d);
  auto codes = ReadRows(in, width * height, d);
  std::vector<int> winners(tuples);
  std::vector<double> distances(tuples);
  for (int k = 0; k < tuples; ++k)
    in >> winners[k] >> distances[k];
  double qe = 0, te = 0;
  in >> qe >> te;
  ASSERT_TRUE(in.good());
  MissingValues::Mark(data);

  ScratchDir dir;
  std::string csv = "a,b,c,d,e\n" + Rows(data, "NA", ',');
  // An empty cell is a missing value too, as pandas reads it.
  const std::size_t na = csv.find(",NA,");
  ASSERT_NE(na, std::string::npos);
  csv.replace(na, 4, ",,");
  const std::string files[] = {dir.Write("gaps.csv", csv),
                               dir.Write("gaps.dat", "5\n" + Rows(data, "x", ' '))};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::vector<DataSetFiles::Set> sets = DataSetFiles::Read(path);
    ASSERT_EQ(sets.size(), 1u);
    vtkFloatArray* read = sets[0].array;
    EXPECT_TRUE(MissingValues::Marked(read));
    ASSERT_EQ(read->GetNumberOfValues(), data->GetNumberOfValues());
    for (vtkIdType n = 0; n < data->GetNumberOfValues(); ++n)
      EXPECT_TRUE(std::isnan(data->GetValue(n)) ? std::isnan(read->GetValue(n))
                                                : read->GetValue(n) == data->GetValue(n))
          << n;
    EXPECT_EQ(WinnerScan::Find(codes, read, d, true), winners);
    EXPECT_EQ(MissingValues::EmptyTuples(read, d), 3);
    EXPECT_NEAR(SomTrainer::QuantisationError(codes, read), qe, 1e-6 * qe);
    EXPECT_DOUBLE_EQ(SomTrainer::TopographicError(codes, width, height, false, read), te);

    SomTrainer::Options options;
    options.width = 4;
    options.height = 3;
    options.epochs = 8;
    options.threads = 2;
    const SomTrainer::Result fromFile = SomTrainer::Train(read, options);
    const SomTrainer::Result direct = SomTrainer::Train(data, options);
    EXPECT_EQ(Values(fromFile.codebook), Values(direct.codebook));
    EXPECT_EQ(fromFile.emptyTuples, 3);
    EXPECT_EQ(fromFile.quantisationError, direct.quantisationError);
    EXPECT_EQ(fromFile.topographicError, direct.topographicError);

    // Saved again as the same kind of file, they come back; natively they are refused.
    DSContainer* store = DSContainer::GetMe();
    read->SetName("gaps");
    store->AddDS(read, DATA);
    const bool isCsv = path.size() > 4 && path.compare(path.size() - 4, 4, ".csv") == 0;
    const std::string again = dir.Path(isCsv ? "again.csv" : "again.dat");
    if (isCsv)
      DataSetFiles::SaveCsv(again, "gaps");
    else
      SomPakFile::SaveData(again, "gaps");
    EXPECT_EQ(WinnerScan::Find(codes, DataSetFiles::Read(again)[0].array, d, true), winners);
    try {
      DataSetFiles::SaveNative(dir.Path("gaps.sm"), "gaps");
      ADD_FAILURE() << "saved natively";
    } catch (const DataReader::NotFiniteException& e) {
      EXPECT_NE(e.reason().find("which the native format cannot keep; CSV and SOM_PAK data files "
                                "(.dat) keep them"),
                std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("gaps.sm")));
    store->RemoveDS("gaps");
  }
  DSContainer::Delete();
}

// kohonen's map with NA again, its data read from a CSV file as R writes it
// (write.csv: row names, "NA").
TEST(MissingValuesTest, KohonensDataAsRWritesThemWinTheSameNodes)
{
  std::ifstream in(Fixture("kohonen_na.txt"));
  int tuples = 0, d = 0, nodes = 0;
  in >> tuples >> d >> nodes;
  auto data = ReadRows(in, tuples, d);
  auto codes = ReadRows(in, nodes, d);
  std::vector<int> theirs(tuples);
  for (int& w : theirs)
    in >> w;
  ASSERT_TRUE(in.good());
  std::string csv = "\"\",\"V1\",\"V2\",\"V3\",\"V4\",\"V5\",\"V6\"\n";
  const std::string rows = Rows(data, "NA", ',');
  std::istringstream lines(rows);
  int k = 0;
  for (std::string line; std::getline(lines, line);)
    csv += "\"" + std::to_string(++k) + "\"," + line + "\n";
  ScratchDir dir;
  const std::vector<DataSetFiles::Set> sets = DataSetFiles::Read(dir.Write("na.csv", csv));
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].array->GetNumberOfComponents(), d);
  const std::vector<int> ours = WinnerScan::Find(codes, sets[0].array, d, true);
  for (int t = 0; t < tuples; ++t) {
    if (theirs[t] >= 0) {
      EXPECT_EQ(ours[t], theirs[t]) << "tuple " << t;
    }
  }
}
