// shoalmark-batch group as a user runs it: the groups it writes, the figures
// it prints and the one-line refusals.
#include "data/DataSetFiles.h"
#include "data/LabelSet.h"
#include "data/LabelTexts.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

struct Outcome
{
  // Stays -1 unless the shell ended by exiting, so no real exit status, which runs from 0 to 255,
  // can be mistaken for it.
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path)
{
  // Binary mode keeps the bytes as written, so files can be compared exactly. A file that cannot
  // be opened reads as an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class GroupCommandTest : public ::testing::Test
{
protected:
  // Runs the group command through the shell, which splits the arguments at spaces. Each call
  // overwrites stdout.txt and stderr.txt, so their text is copied into the Outcome before the next
  // run.
  Outcome Run(const std::string& arguments) const
  {
    const std::string out = dir.Path("stdout.txt"), err = dir.Path("stderr.txt");
    // DISPLAY is unset so the command has to work without an X display, and input from /dev/null
    // ends at once instead of waiting on a terminal.
    const std::string command = "env -u DISPLAY " + std::string(SHOALMARK_BINARY_DIR) +
                                "/batch/shoalmark-batch group " + arguments + " > " + out + " 2> " +
                                err + " < /dev/null";
    Outcome o;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
    // 512, and WEXITSTATUS takes the 2 out of it.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(out);
    o.err = Slurp(err);
    return o;
  }
  static std::string Bundled(const char* file)
  {
    return std::string(SHOALMARK_SOURCE_DIR) + "/examples/data/" + file;
  }

  ScratchDir dir;
};

} // namespace

TEST_F(GroupCommandTest, WritesWardsGroupsAsAClusterSetWithTheirTexts)
{
  const Outcome o = Run(Bundled("iris-som.sm") + " -k 3 -o " + dir.Path("g.sm"));
  ASSERT_EQ(o.status, 0) << o.err;
  // R: cutree(hclust(dist(codes), "ward.D2"), 3), its average silhouette
  // 0.471202763992647 and within-group sum of squares.
  EXPECT_EQ(o.out, "average silhouette: 0.471203\nwithin-group sum of squares: 48.4104\n");
  // rfind with position 0 can match only at the very start, so a result of 0 means the text begins
  // with this header.
  EXPECT_EQ(
      Slurp(dir.Path("g.sm")).rfind("ShoalMark 0.1\nCLUSTER\niris som 10x8 groups 3\n1\n80\n", 0),
      0u);
  // The companion's first line ties it to the data file it was saved with.
  const std::string labels = Slurp(dir.Path("g.sm.labels"));
  EXPECT_EQ(labels.rfind("#ShoalMark data ", 0), 0u) << labels;
  EXPECT_EQ(labels.substr(labels.find('\n') + 1), "group 1\ngroup 2\ngroup 3\n");
  const auto back = DataSetFiles::Read(dir.Path("g.sm"));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].type, CLUSTER);
  // One digit for each of the 80 nodes, ten to a map row, with groups counted from 1. The stored
  // indices count from 0, so '3' becomes 2.
  const std::string r =
      "11111122221111112222331111222233311222223331222222333312222233331222223333122222";
  std::vector<int> expected;
  for (const char c : r)
    expected.push_back(c - '1');
  EXPECT_EQ(LabelSet::Indices(back[0].array), expected);
  EXPECT_EQ(LabelTexts::Get(back[0].array),
            (std::vector<std::string>{"group 1", "group 2", "group 3"}));

  // By extension as CSV, the texts in the column.
  ASSERT_EQ(Run(Bundled("iris-som.sm") + " -k 3 -o " + dir.Path("g.csv")).status, 0);
  const std::string csv = Slurp(dir.Path("g.csv"));
  EXPECT_EQ(csv.rfind("group\ngroup 1\n", 0), 0u) << csv.substr(0, 40);
}

TEST_F(GroupCommandTest, KMeansAndContiguousGroups)
{
  const std::string kmeans = Bundled("iris-som.sm") + " -k 3 --method kmeans --seed 4 -o ";
  const Outcome first = Run(kmeans + dir.Path("a.sm"));
  ASSERT_EQ(first.status, 0) << first.err;
  // R's kmeans(codes, 3, nstart = 10) reaches 46.7177416363002.
  EXPECT_NE(first.out.find("within-group sum of squares: 46.7177\n"), std::string::npos)
      << first.out;
  // The same seed must give the same figures and, byte for byte, the same file, although the two
  // outputs have different names.
  const Outcome second = Run(kmeans + dir.Path("b.sm"));
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(Slurp(dir.Path("b.sm")), Slurp(dir.Path("a.sm")));

  const Outcome regions =
      Run(Bundled("example_som_hexa.cod") + " -k 6 --contiguous -o " + dir.Path("h.sm"));
  ASSERT_EQ(regions.status, 0) << regions.err;
  const auto back = DataSetFiles::Read(dir.Path("h.sm"));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].array->GetNumberOfTuples(), 120);
  EXPECT_EQ(LabelTexts::Get(back[0].array).size(), 6u);
}

TEST_F(GroupCommandTest, RefusalsAreOneLineWithStatusTwo)
{
  const std::string som = Bundled("iris-som.sm");
  const std::string out = " -o " + dir.Path("x.sm");
  // The -k values 1 and 81 lie just outside the accepted range, whose upper end is the 80 nodes of
  // the 10x8 map.
  struct Case
  {
    std::string arguments, message;
  } cases[] = {
      {som + out, "group needs -k K and -o OUT"},
      {som + " -k 3", "group needs -k K and -o OUT"},
      {"-k 3" + out, "expected group SOM -k K -o OUT"},
      {som + " -k 1" + out, "option -k takes a whole number from 2 to 80, not '1'"},
      {som + " -k 81" + out, "option -k takes a whole number from 2 to 80, not '81'"},
      {som + " -k 3 --method single" + out, "option --method takes ward or kmeans, not 'single'"},
      {som + " -k 3 --method kmeans --contiguous" + out,
       "--contiguous works with --method ward only"},
      {som + " -k 3 --seed 2" + out, "--seed works with --method kmeans only"},
      {Bundled("iris.csv") + " -k 3" + out, "iris.csv: not a SOM"},
      {dir.Path("missing.sm") + " -k 3" + out, "missing.sm: No such file or directory"},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.arguments);
    EXPECT_EQ(o.status, 2) << c.arguments;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.arguments << ": " << o.err;
    // The first newline must be the last character, which makes the message exactly one line. An
    // empty message would pass here, as both sides become npos, but the search for the expected
    // text above fails on it.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    EXPECT_EQ(o.out, "") << c.arguments;
  }
  // The cases that name an output share x.sm, so one look after the loop covers them all.
  EXPECT_FALSE(std::ifstream(dir.Path("x.sm")).good()) << "a refusal wrote a file";
}
