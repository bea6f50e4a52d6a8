// The bash completion of shoalmark-batch, run by bash as the shell runs it:
// it offers each command's options exactly as its --help lists them (and
// the command knows each of them), choices and files by their extension,
// and cmake --install puts it where bash-completion looks.
#include "support/BatchRun.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kScript =
    std::string(SHOALMARK_SOURCE_DIR) + "/batch/shoalmark-batch.bash-completion";
const std::vector<std::string> kCommands = {"convert", "train", "winners", "render", "group"};

// What the completion offers for the words typed so far (the last one is
// being completed), run in `folder`; sorted, one per line.
std::set<std::string> Offered(const ScratchDir& folder, const std::string& words)
{
  const std::string script =
      folder.Write("complete.sh", "source '" + kScript + "'\ncd '" + folder.Path("files") +
                                      "'\nCOMP_WORDS=(shoalmark-batch " + words +
                                      ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_shoalmark_batch\n"
                                      "printf '%s\\n' \"${COMPREPLY[@]}\" > '" +
                                      folder.Path("offered.txt") + "'\n");
  EXPECT_EQ(std::system(("bash --norc --noprofile '" + script + "'").c_str()), 0) << words;
  std::istringstream lines(BatchRun::Slurp(folder.Path("offered.txt")));
  std::set<std::string> offered;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty())
      offered.insert(line);
  return offered;
}

// The options a --help text names: words starting with - or -- after a
// space or an opening bracket, bar or parenthesis.
std::set<std::string> OptionsIn(const std::string& help)
{
  static const std::regex option(R"((?:^|[\s\[(|])(--?[A-Za-z][A-Za-z-]*))");
  std::set<std::string> found;
  for (auto m = std::sregex_iterator(help.begin(), help.end(), option); m != std::sregex_iterator();
       ++m)
    found.insert((*m)[1].str());
  return found;
}

class CompletionTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    fs::create_directories(dir.Path("files/maps"));
    for (const char* name : {"a.csv", "b.png", "c.json", "d.txt", "e.sm", "f.cod", "g.log"})
      dir.Write(std::string("files/") + name, "");
  }
  BatchRun::Outcome Run(const std::string& arguments) const
  {
    return BatchRun(dir.Dir())(arguments);
  }
  ScratchDir dir{"shoalmark-completion"};
};

} // namespace

TEST_F(CompletionTest, OffersEachCommandsOptionsAsItsHelpListsThem)
{
  EXPECT_EQ(Offered(dir, "''"), (std::set<std::string>{"convert", "train", "winners", "render",
                                                       "group", "help", "--help", "-h"}));
  EXPECT_EQ(Offered(dir, "help ''"),
            (std::set<std::string>{"convert", "train", "winners", "render", "group"}));
  for (const std::string& command : kCommands) {
    SCOPED_TRACE(command);
    const BatchRun::Outcome help = Run(command + " --help");
    ASSERT_EQ(help.status, 0);
    const std::set<std::string> listed = OptionsIn(help.out);
    EXPECT_EQ(Offered(dir, command + " -"), listed);
    // The command knows each of them: none is an unknown option.
    for (const std::string& option : listed) {
      const BatchRun::Outcome o = Run(command + " " + option + " 2 2 x y");
      EXPECT_EQ(o.err.find("unknown option"), std::string::npos) << option << ": " << o.err;
    }
  }
}

TEST_F(CompletionTest, OffersChoicesAndFilesByExtension)
{
  using Set = std::set<std::string>;
  struct Case
  {
    std::string words;
    Set offered;
  };
  const Set data = {"a.csv", "d.txt", "e.sm", "f.cod", "maps"};
  const std::vector<Case> cases = {
      {"render -o ''", {"b.png", "maps"}},
      {"render --session ''", {"c.json", "maps"}},
      {"render --settings ''", {"d.txt", "maps"}},
      {"render --som ''", data},
      {"render --data e.sm --labels ''", data},
      {"train ''", data},
      {"train a.csv -o ''", {"a.csv", "e.sm", "f.cod", "maps"}},
      {"winners e.sm ''", data},
      {"winners e.sm a.csv -o ''", {"a.csv", "maps"}},
      {"convert a.csv ''", data},
      {"group e.sm -o ''", {"a.csv", "e.sm", "maps"}},
      {"render --view ''", {"oblique", "top", "map"}},
      {"render --terrain c", {"component", "cluster"}},
      {"render --terrain-colours ''", {"hue", "viridis", "categorical"}},
      {"render --fish-colour ''", {"mapping", "labels"}},
      {"group e.sm --method ''", {"ward", "kmeans"}},
      {"convert --order ''", {"kohonen", "sompak"}},
      {"train a.csv -W ''", {}},
      {"render --fish-size ''", {}},
      {"render --terrain-c", {"--terrain-colours"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(Offered(dir, c.words), c.offered);
  }
}

TEST_F(CompletionTest, CmakeInstallPutsItWhereBashCompletionLooks)
{
  ScratchDir prefix("shoalmark-install");
  const std::string command = "cmake --install '" + std::string(SHOALMARK_BINARY_DIR) +
                              "' --component bash_completion --prefix '" + prefix.Dir() +
                              "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<fs::path> installed;
  for (const auto& entry : fs::recursive_directory_iterator(prefix.Dir()))
    if (entry.is_regular_file())
      installed.push_back(entry.path());
  // Without pkg-config's word the prefix's share/bash-completion/completions;
  // the file is named after the command, as bash-completion loads it.
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0].filename(), "shoalmark-batch");
  EXPECT_EQ(installed[0].parent_path().filename(), "completions");
  EXPECT_EQ(BatchRun::Slurp(installed[0]), BatchRun::Slurp(kScript));
}
