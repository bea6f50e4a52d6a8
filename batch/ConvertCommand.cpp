/*
 * Converts a data set file to another format or, with --som, builds a map from a table of
 * prototype vectors. Run hands --som over to ConvertPrototypes; otherwise it loads the input,
 * applies the column options to the detected CSV layout and saves the first set with its labels
 * sets. On both ways a file output is checked before the input is read, and the data pass through
 * the DSContainer store, from which they are saved by name.
 */
#include "batch/ConvertCommand.h"

#include "batch/BatchArguments.h"
#include "batch/BatchDataSets.h"
#include "batch/BatchOutput.h"
#include "batch/BatchRefusal.h"
#include "data/CsvReader.h"
#include "data/DSContainer.h"
#include "data/DataSetFiles.h"
#include "data/LabelSet.h"
#include "data/PrototypeTable.h"

#include <vtkFloatArray.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ostream>

const char* ConvertCommand::Usage()
{
  return "  convert IN OUT [--in-place] [--columns LIST] [--labels NAME] [--row-names]\n"
         "      Reads a data set file of any format ShoalMark reads and writes it\n"
         "      as a native \"ShoalMark 0.1\" file, as CSV when OUT ends in .csv, or\n"
         "      as a SOM_PAK codebook when OUT ends in .cod (a SOM) or SOM_PAK data\n"
         "      file when it ends in .dat. Labels stay with the data: the label\n"
         "      column of a CSV file goes to a companion OUT.labels beside native\n"
         "      output, to the label column of CSV output and to the lines of a .dat\n"
         "      file. Missing values are kept by CSV and .dat output; native output\n"
         "      refuses them. For a CSV file IN: --columns keeps only the numeric\n"
         "      columns named or numbered (from 1) in the comma-separated LIST,\n"
         "      --labels NAME reads column NAME as the labels, --row-names takes\n"
         "      the first column as the tuples' names (R's row names). OUT - writes\n"
         "      CSV to standard output.\n"
         "  convert --som W H [--hex] [--order kohonen] CODES.csv MAP\n"
         "      Makes a W x H map from a table of prototype vectors, one row per\n"
         "      node with a header of component names (R's kohonen:\n"
         "      write.csv(som$codes[[1]], \"codes.csv\")), its rows in SOM_PAK order\n"
         "      (row 0 at the top) or, with --order kohonen, in kohonen's (units\n"
         "      numbered from the bottom row); --hex for a hexagonal grid.\n";
}

namespace {

// The column of the layout that `wanted` names: a header text, else a number from 1.
std::size_t ColumnOf(const CsvLayout& layout, const std::string& wanted, const std::string& option)
{
  // Header texts go before numbers: if the second column is headed "1", then "1" means that
  // column, not the first.
  for (std::size_t c = 0; c < layout.columns.size(); ++c)
    if (layout.columns[c].name == wanted)
      return c;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(wanted.c_str(), &end, 10);
  // The whole text must be a number within the table: of three columns "3" gives index 2, while
  // "0", "4" and "2x" are refused.
  if (!wanted.empty() && !*end && errno == 0 && n >= 1 && n <= long(layout.columns.size()))
    return std::size_t(n - 1);
  throw BatchRefusal(option + ": the file has no column '" + wanted + "'");
}

// Cuts at each comma, without trimming or quoting, so a column whose header contains a comma can
// only be given by number. Empty items are kept: "a,,b" gives "a", "" and "b", and an empty list
// gives one empty item.
std::vector<std::string> SplitList(const std::string& list)
{
  std::vector<std::string> items;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = list.find(',', at);
    items.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos)
      return items;
    at = comma + 1;
  }
}

// `somAt` is the position of --som in `all`. The option takes two values, but BatchArguments reads
// at most one per option, so the arguments are rearranged before they are parsed.
int ConvertPrototypes(const std::vector<std::string>& all, std::size_t somAt, BatchOutput& output)
{
  // Makes sure that both values exist, which also keeps the + 3 below within the end of `all`.
  if (somAt + 2 >= all.size())
    throw BatchRefusal("option --som needs a width and a height");
  std::vector<std::string> rest(all.begin(), all.begin() + std::ptrdiff_t(somAt));
  // Leaves out --som and its two values: "convert --som 30 20 c.csv m.sm" becomes "convert c.csv
  // m.sm", followed by --som-width 30 --som-height 20. A second --som would stay in `rest` and be
  // refused as unknown.
  rest.insert(rest.end(), all.begin() + std::ptrdiff_t(somAt) + 3, all.end());
  // The two numbers go through the option parser as two options of their own.
  rest.push_back("--som-width");
  rest.push_back(all[somAt + 1]);
  rest.push_back("--som-height");
  rest.push_back(all[somAt + 2]);
  const BatchArguments args(rest, {"--order", "--som-width", "--som-height"},
                            {"--hex", "--in-place"});
  const auto& files = args.Positional(2, "convert --som W H CODES.csv MAP");
  // The default of 1 is never used, since both options were just added. The upper bound fits an
  // int, so the cast loses nothing.
  const int width = static_cast<int>(args.Whole("--som-width", 1, 1, 100000));
  const int height = static_cast<int>(args.Whole("--som-height", 1, 1, 100000));
  const std::string order = args.Text("--order", "sompak");
  if (order != "kohonen" && order != "sompak")
    throw BatchRefusal("option --order takes kohonen or sompak, not '" + order + "'");
  const MapTopology topology =
      args.Has("--hex") ? MapTopology::Hexagonal : MapTopology::Rectangular;
  // Comes before the check for writing, so that "-" is refused with its own reason and not tried
  // as a file name.
  BatchOutput::RefuseStandardOutput(files[1], "a map (its size and topology would be lost)",
                                    "a file, MAP.sm or MAP.cod");
  BatchDataSets::CheckWritable(files[1], args.Has("--in-place"));
  vtkSmartPointer<vtkFloatArray> map;
  try {
    map = PrototypeTable::ReadFile(files[0], width, height, topology,
                                   order == "kohonen" ? PrototypeTable::NodeOrder::Kohonen
                                                      : PrototypeTable::NodeOrder::SomPak);
  } catch (const PrototypeTable::BadTableException& e) {
    throw BatchRefusal(files[0] + ": " + e.what());
  }
  DataSetFiles::Set set;
  set.array = map;
  set.type = SOM;
  set.width = width;
  set.height = height;
  set.topology = topology;
  // Store may change the name to a free one, so the map is saved under the name it returns.
  const std::string name = BatchDataSets::Store(set);
  output.Save(name, files[1], args.Has("--in-place"));
  output.Wrote(files[1]);
  return 0;
}

} // namespace

int ConvertCommand::Run(const std::vector<std::string>& all, BatchOutput& output)
{
  const auto som = std::find(all.begin(), all.end(), "--som");
  if (som != all.end())
    return ConvertPrototypes(all, std::size_t(som - all.begin()), output);
  // The parser below would refuse these two merely as unknown; this message says where they
  // belong.
  for (const char* mapOnly : {"--hex", "--order"})
    if (std::find(all.begin(), all.end(), mapOnly) != all.end())
      throw BatchRefusal(std::string("option ") + mapOnly +
                         " goes with --som W H, which makes a map of CODES.csv (see --help)");
  const BatchArguments args(all, {"--columns", "--labels"}, {"--in-place", "--row-names"});
  const auto& files = args.Positional(2, "convert IN OUT");
  // "-" is no path to check; Save turns it into CSV on standard output.
  if (!BatchOutput::IsStandardOutput(files[1]))
    BatchDataSets::CheckWritable(files[1], args.Has("--in-place"));
  const bool chosen = args.Has("--columns") || args.Has("--labels") || args.Has("--row-names");
  std::vector<std::string> names;
  std::string labelsColumn;
  if (chosen) {
    // The three options edit a CsvLayout, which only delimited text has.
    if (DataSetFiles::Detect(files[0]) != DataSetFiles::Delimited)
      throw BatchRefusal(files[0] +
                         ": --columns, --labels and --row-names choose the columns of a CSV file");
    CsvLayout layout;
    try {
      layout = CsvReader::Detect(files[0]);
    } catch (const CsvReader::FormatException& e) {
      throw BatchRefusal(files[0] + ": read as delimited text: " + e.what());
    }
    if (args.Has("--row-names")) {
      // Only one column may hold the row names, so a column detected as such first goes back to
      // labels or numbers. The first column then takes the role, whatever it had before.
      for (CsvLayout::Column& c : layout.columns)
        if (c.role == CsvLayout::Role::RowNames)
          c.role = c.detected == CsvLayout::Role::Label ? CsvLayout::Role::Label
                                                        : CsvLayout::Role::Number;
      layout.columns[0].role = CsvLayout::Role::RowNames;
    }
    if (args.Has("--labels")) {
      // Applied after --row-names, so if both options mean the first column, it ends up as labels.
      const std::size_t c = ColumnOf(layout, args.Text("--labels"), "--labels");
      layout.columns[c].role = CsvLayout::Role::Label;
      // Without a header no labels set can be matched by a header text, so the name stays empty
      // and the first labels set is used below.
      labelsColumn = layout.header ? layout.columns[c].name : std::string();
    }
    if (args.Has("--columns")) {
      // One flag per column, so naming a column twice changes nothing, and the order of the list
      // does not reorder the output.
      std::vector<bool> keep(layout.columns.size(), false);
      for (const std::string& item : SplitList(args.Text("--columns")))
        keep[ColumnOf(layout, item, "--columns")] = true;
      // Only number columns are left out; labels and row names stay even if the list does not name
      // them. With a label column "kind" and numbers "a" and "b", --columns b drops just "a".
      for (std::size_t c = 0; c < layout.columns.size(); ++c)
        if (layout.columns[c].role == CsvLayout::Role::Number && !keep[c])
          layout.columns[c].leftOut = true;
    }
    names = BatchDataSets::LoadAll(files[0], &layout);
  } else {
    names = BatchDataSets::LoadAll(files[0], nullptr);
  }
  // The data and their labels: the labels set of the data's name, or the
  // column --labels chose among several.
  DSContainer* store = DSContainer::GetMe();
  // The first set is the data; of the later ones only those of type CLUSTER are passed on as
  // labels.
  const std::string data = names.front();
  std::vector<std::string> labelSets;
  for (std::size_t n = 1; n < names.size(); ++n)
    if (store->GetDSType(names[n]) == CLUSTER)
      labelSets.push_back(names[n]);
  // Skipped when a set already has the name that marks the data's own labels, as renaming another
  // to it would make two sets of one name.
  if (store->GetDSType(data) != CLUSTER && !labelSets.empty() &&
      store->GetDSID(LabelSet::NameFor(data)) < 0) {
    std::string main = labelSets.front();
    // For data "iris" and --labels kind this looks for the set "iris kind labels"; if there is
    // none, the first labels set stays the main one.
    for (const std::string& l : labelSets)
      if (!labelsColumn.empty() && l == data + " " + labelsColumn + " labels")
        main = l;
    vtkFloatArray* labels = store->GetDS(main);
    labels->SetName(LabelSet::NameFor(data).c_str());
    // `labelSets` holds names, so the entry must follow the renamed array for Save to find it.
    std::replace(labelSets.begin(), labelSets.end(), main, LabelSet::NameFor(data));
  }
  output.Save(data, files[1], args.Has("--in-place"), labelSets);
  output.Wrote(files[1]);
  return 0;
}
