// Companion files (.names, .labels) are read only beside the data file they
// were saved with: after copies, hand edits, saves of other data, kills
// half-way through a save.
#include "data/CompanionFile.h"
#include "data/ComponentNames.h"
#include "data/DSContainer.h"
#include "data/DataSetFiles.h"
#include "data/LabelTexts.h"
#include "data/NamesFile.h"

#include "support/ConsoleCapture.h"
#include "support/FloatArrayValues.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>
#include <vtkFloatArray.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
using Names = std::vector<std::string>;

Names NamesOf(vtkFloatArray* array)
{
  Names names;
  for (int c = 0; c < array->GetNumberOfComponents(); ++c)
    names.push_back(ComponentNames::Name(array, c));
  return names;
}

class CompanionFileTest : public ::testing::Test
{
protected:
  void TearDown() override
  {
    ConsoleCapture quiet;
    DSContainer::Delete();
  }

  // Stores a set of `tuples` tuples of two components, every value `value`,
  // named `<prefix>1`, `<prefix>2`, and saves it natively to `path`.
  void Save(const std::string& path, const std::string& prefix, float value, int tuples = 3)
  {
    ConsoleCapture quiet;
    DSContainer* store = DSContainer::GetMe();
    if (store->GetDSID("set") >= 0)
      store->RemoveDS("set");
    auto array = MakeFloatArray(2, std::vector<float>(2 * std::size_t(tuples), value), "set");
    array->SetComponentName(0, (prefix + "1").c_str());
    array->SetComponentName(1, (prefix + "2").c_str());
    store->AddDS(array, -1, -1, DATA);
    DataSetFiles::SaveNative(path, "set");
  }

  // The names the file is read with, and what standard error said.
  Names Read(const std::string& path, std::string* err = nullptr)
  {
    ConsoleCapture console;
    const std::vector<DataSetFiles::Set> sets = DataSetFiles::Read(path);
    if (err)
      *err = console.Err();
    return NamesOf(sets.at(0).array);
  }

  ScratchDir dir{"shoalmark-companions"};
};
} // namespace

TEST_F(CompanionFileTest, ACompanionIsTakenOnlyBesideTheDataItWasSavedWith)
{
  struct Case
  {
    const char* what;
    std::function<void(const std::string& data)> change;
    bool named;
    std::string fault; // what standard error says, after the file name
  };
  const std::string other = dir.Path("other.sm");
  Save(other, "o", 7.0f);
  const std::vector<Case> cases = {
      {"as saved", [](const std::string&) {}, true, ""},
      {"data replaced by another save's file, names left",
       [&](const std::string& data) {
         fs::copy_file(other, data, fs::copy_options::overwrite_existing);
       },
       false, "it was saved with another data file"},
      {"names of another save beside the data",
       [&](const std::string& data) {
         fs::copy_file(other + ".names", data + ".names", fs::copy_options::overwrite_existing);
       },
       false, "it was saved with another data file"},
      {"a value edited by hand, the size kept",
       [](const std::string& data) {
         std::string text = ScratchDir::Read(data);
         text[text.rfind('5')] = '6';
         std::FILE* f = std::fopen(data.c_str(), "wb");
         std::fwrite(text.data(), 1, text.size(), f);
         std::fclose(f);
       },
       false, "it was saved with another data file"},
      {"a broken first line",
       [](const std::string& data) {
         const std::string names = ScratchDir::Read(data + ".names");
         std::FILE* f = std::fopen((data + ".names").c_str(), "wb");
         const std::string broken = "#ShoalMark data 12 xyz" + names.substr(names.find('\n'));
         std::fwrite(broken.data(), 1, broken.size(), f);
         std::fclose(f);
       },
       false, "its first line does not say which data file it belongs to"},
      {"no first line (by hand, or an earlier version): taken as it is",
       [](const std::string& data) {
         std::FILE* f = std::fopen((data + ".names").c_str(), "wb");
         std::fputs("n1\nn2\n", f);
         std::fclose(f);
       },
       true, ""},
      {"data and names copied elsewhere together",
       [&](const std::string& data) {
         fs::copy_file(data, dir.Path("copy.sm"), fs::copy_options::overwrite_existing);
         fs::copy_file(data + ".names", dir.Path("copy.sm.names"),
                       fs::copy_options::overwrite_existing);
         fs::remove(data);
         fs::rename(dir.Path("copy.sm"), data);
         fs::rename(dir.Path("copy.sm.names"), data + ".names");
       },
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = dir.Path("data.sm");
    Save(data, "n", 0.5f);
    c.change(data);
    std::string err;
    const Names names = Read(data, &err);
    EXPECT_EQ(!names[0].empty(), c.named);
    if (c.fault.empty())
      EXPECT_EQ(err, "");
    else
      EXPECT_EQ(err.rfind("Component names file \"" + data + ".names\" ignored: " + c.fault, 0), 0u)
          << err;
  }
}

// A labels companion of 64 MiB of line feeds beside a set of three tuples
// is refused by its line count, before its lines are taken apart.
TEST_F(CompanionFileTest, LabelTextsAreTiedAndBounded)
{
  const std::string saved = dir.Path("labels.sm");
  {
    ConsoleCapture quiet;
    auto labels = MakeFloatArray(1, {0, 1, 0.5f}, "labels");
    LabelTexts::Set(labels, {"Barolo", "Barbera", "Grignolino"});
    DSContainer::GetMe()->AddDS(labels, -1, -1, CLUSTER);
    DataSetFiles::SaveNative(saved, "labels");
  }
  {
    ConsoleCapture quiet;
    EXPECT_EQ(LabelTexts::Get(DataSetFiles::Read(saved)[0].array),
              (std::vector<std::string>{"Barolo", "Barbera", "Grignolino"}));
  }
  const std::string companion = DataSetFiles::LabelsCompanion(saved);
  const std::string tie =
      ScratchDir::Read(companion).substr(0, ScratchDir::Read(companion).find('\n') + 1);
  dir.Write("labels.sm.labels", tie + std::string(64 << 20, '\n').substr(tie.size()));
  ConsoleCapture console;
  EXPECT_FALSE(LabelTexts::Has(DataSetFiles::Read(saved)[0].array));
  EXPECT_EQ(console.Err(), "Label texts file \"" + companion + "\" ignored: it has " +
                               std::to_string((64 << 20) - tie.size()) + " texts for 3 tuples.\n");
}

TEST_F(CompanionFileTest, OldCompanionsAreTiedToTheirDataBeforeItIsReplaced)
{
  const std::string data = dir.Path("old.sm");
  Save(data, "x", 1.0f);
  dir.Write("old.sm.names", "legacy1\nlegacy2\n");
  int error = 0;
  ASSERT_TRUE(CompanionFile::TieOld(data + ".names", data, false, error));
  EXPECT_EQ(ScratchDir::Read(data + ".names"),
            CompanionFile::TieLine(CompanionFile::Of(data)) + "legacy1\nlegacy2\n");
  EXPECT_EQ(Read(data), (Names{"legacy1", "legacy2"}));

  // A save killed right after its data replaced the old file leaves the old
  // names: they no longer go with it.
  Save(dir.Path("new.sm"), "y", 2.0f);
  fs::copy_file(dir.Path("new.sm"), data, fs::copy_options::overwrite_existing);
  std::string err;
  EXPECT_EQ(Read(data, &err), (Names{"", ""}));
  EXPECT_NE(err.find("it was saved with another data file"), std::string::npos) << err;

  // Beside no data file a companion without the line is nobody's: removed.
  dir.Write("gone.sm.names", "a\nb\n");
  ASSERT_TRUE(CompanionFile::TieOld(dir.Path("gone.sm.names"), dir.Path("gone.sm"), false, error));
  EXPECT_FALSE(fs::exists(dir.Path("gone.sm.names")));

  // A save over a file with old names ties, then replaces them.
  dir.Write("old.sm.names", "legacy1\nlegacy2\n");
  Save(data, "z", 3.0f);
  EXPECT_EQ(Read(data), (Names{"z1", "z2"}));
}

// Saves of two versions killed at random moments: whatever is left, a data
// file is read with its own names or without any, never with the other's.
TEST_F(CompanionFileTest, KilledSavesNeverPairDataWithAnotherSavesNames)
{
  const std::string data = dir.Path("killed.sm");
  const int tuples = 400000; // some 3 MB: a save takes a few tens of milliseconds
  Save(data, "a", 1.0f, tuples);
  // How long a save takes here: the kills aim at its second half, where the
  // data file is replaced and its companions follow.
  const auto start = std::chrono::steady_clock::now();
  Save(data, "a", 1.0f, tuples);
  const double micros =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  std::mt19937 random(11);
  std::uniform_real_distribution<double> when(0.4 * micros, 1.2 * micros);
  int paired = 0, unnamed = 0;
  for (int round = 0; round < 40; ++round) {
    const bool second = round % 2 == 0;
    const pid_t child = ::fork();
    if (child == 0) {
      Save(data, second ? "b" : "a", second ? 2.0f : 1.0f, tuples);
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(when(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ConsoleCapture quiet;
    const std::vector<DataSetFiles::Set> sets = DataSetFiles::Read(data);
    ASSERT_EQ(sets.size(), 1u);
    const Names names = NamesOf(sets[0].array);
    const char version = sets[0].array->GetValue(0) == 2.0f ? 'b' : 'a';
    if (names[0].empty())
      ++unnamed;
    else {
      ++paired;
      EXPECT_EQ(names[0][0], version) << "round " << round;
    }
  }
  EXPECT_GT(paired, 0);
  std::printf("save of %.0f us; kills: %d read with their own names, %d without names\n", micros,
              paired, unnamed);
}
