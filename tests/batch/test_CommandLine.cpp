// shoalmark-batch as a command-line tool: each command's --help, data alone
// on standard output (-o -), messages on standard error (--quiet), the exit
// statuses (130 on Ctrl+C) and the refusals that name the option to use.
#include "support/BatchRun.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The prefix ends in a slash, so file names are appended to it directly. kIris and kClusters are
// built from it when they are initialized, in order of definition, so it has to stay above them.
const std::string kExamples = std::string(SHOALMARK_SOURCE_DIR) + "/examples/";
// The help test runs each of these and also requires that no other name here heads a usage line in
// that command's help. The "Commands:" line expected there is a literal, so a new command has to
// be added in both places.
const std::vector<std::string> kCommands = {"convert", "train", "winners", "render", "group"};

// The iris scene in the flowers' own units, drawn small.
const std::string kIris = "render --som " + kExamples + "data/iris-som.sm --data " + kExamples +
                          "data/iris.csv --settings " + kExamples +
                          "settings/iris_view.txt --size 320x240";
// The example scene with its cluster set on a cluster plane.
const std::string kClusters = "render --som " + kExamples + "data/example_som.sm --data " +
                              kExamples + "data/example_data.sm --settings " + kExamples +
                              "settings/example_data_clusters.txt --cluster " + kExamples +
                              "data/example_clusters.sm --size 320x240";

// A PNG file's pixels (RGB or RGBA as stored), empty when it does not decode.
struct Pixels
{
  int width = 0, height = 0;
  // Row after row with the channels of a pixel side by side. The channel count is not kept;
  // DifferingPixels derives it from the size of this vector.
  std::vector<unsigned char> bytes;
};

Pixels Decode(const std::string& png)
{
  Pixels p;
  // Text that lacks the PNG signature never reaches the reader, so a refusal or an empty output
  // comes back as 0 x 0 with no bytes.
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
    return p;
  vtkNew<vtkPNGReader> reader;
  // The reader works on the string's own memory, so png has to stay alive and unchanged until
  // Update() has decoded it.
  reader->SetMemoryBuffer(png.data());
  reader->SetMemoryBufferLength(png.size());
  reader->Update();
  vtkImageData* image = reader->GetOutput();
  // The cast yields null unless the samples are unsigned char, so a picture of 16-bit samples also
  // counts as not decoded.
  auto* scalars = vtkUnsignedCharArray::SafeDownCast(image->GetPointData()->GetScalars());
  if (!scalars)
    return p;
  p.width = image->GetDimensions()[0];
  p.height = image->GetDimensions()[1];
  // GetNumberOfValues() counts channels, not pixels: 320 x 240 in RGB is 230400 values. They are
  // copied because the image goes away with the reader on return.
  p.bytes.assign(scalars->GetPointer(0), scalars->GetPointer(0) + scalars->GetNumberOfValues());
  return p;
}

// Pixels that differ between two pictures of one size.
long DifferingPixels(const Pixels& a, const Pixels& b)
{
  // -1 satisfies neither check made on the result, "equal to 0" or "greater than 500", so pictures
  // of different shape fail whichever was expected. Equal byte counts also keep the loop below
  // inside both vectors.
  if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size())
    return -1;
  // For example 230400 bytes over 320 x 240 pixels give 3 channels, and 307200 give 4.
  const size_t channels = a.bytes.size() / (size_t(a.width) * size_t(a.height));
  long differing = 0;
  // Steps a whole pixel at a time, so a pixel that differs in several channels counts once.
  for (size_t i = 0; i < a.bytes.size(); i += channels)
    differing += std::equal(a.bytes.begin() + long(i), a.bytes.begin() + long(i + channels),
                            b.bytes.begin() + long(i))
                     ? 0
                     : 1;
  return differing;
}

// Without its line "wrote ...".
std::string WithoutWrote(const std::string& said)
{
  // "a note\nwrote out.png\n" becomes "a note\n". Only lines that begin with "wrote " go, and each
  // kept line ends in a newline even if the last one had none.
  std::istringstream lines(said);
  std::string kept, line;
  while (std::getline(lines, line))
    if (line.rfind("wrote ", 0) != 0)
      kept += line + "\n";
  return kept;
}

class CommandLineTest : public ::testing::Test
{
protected:
  // The arguments are one string, as typed after the program's name, so an option appended to it
  // needs its own leading space.
  BatchRun::Outcome Run(const std::string& arguments) const
  {
    return BatchRun(dir.Dir())(arguments);
  }
  ScratchDir dir{"shoalmark-cli"};
};

} // namespace

TEST_F(CommandLineTest, EveryCommandAnswersHelpWithItsOwnUsage)
{
  // Four ways of asking per command. The last puts a real input file before --help, so help has to
  // win even when the other arguments do not make a complete command.
  for (const std::string& command : kCommands)
    for (const std::string& asked : {command + " --help", command + " -h", "help " + command,
                                     command + " " + kExamples + "data/iris.csv --help"}) {
      SCOPED_TRACE(asked);
      const BatchRun::Outcome o = Run(asked);
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.err, "");
      // rfind with position 0 can match only at the start, so this tests a prefix: nothing may
      // come before the usage.
      EXPECT_EQ(o.out.rfind("Usage:\n  " + command + " ", 0), 0u) << o.out;
      for (const std::string& other : kCommands) {
        // The newline and two spaces in the pattern limit the search to lines that begin with
        // another command, so naming one in running text is allowed.
        if (other != command) {
          EXPECT_EQ(o.out.find("\n  " + other + " "), std::string::npos) << other;
        }
      }
      EXPECT_NE(o.out.find("--quiet"), std::string::npos);
      EXPECT_NE(o.out.find("Exit status: 0 done; 2 bad arguments or bad input"), std::string::npos);
    }
  const BatchRun::Outcome all = Run("--help");
  EXPECT_EQ(all.status, 0);
  EXPECT_NE(all.out.find("Commands: convert train winners render group\n"), std::string::npos);
  for (const char* said : {"130 interrupted (Ctrl+C)", "Standard output carries data only",
                           "with -o - (convert: OUT -)", "  --quiet\n"})
    EXPECT_NE(all.out.find(said), std::string::npos) << said;
  EXPECT_EQ(Run("-h").out, all.out);
  // Asking for help does not excuse an unknown command: it is still bad arguments.
  EXPECT_EQ(Run("frobnicate --help").status, 2);
}

// Each output through -o - is the file's bytes on standard output, and
// standard error says what the file run said but "wrote ...", with the
// figures a file run prints on standard output.
TEST_F(CommandLineTest, MinusOWritesTheFilesBytesToStandardOutputAndNothingElse)
{
  const std::string som = kExamples + "data/iris-som.sm", iris = kExamples + "data/iris.csv";
  struct Case
  {
    // The output name, or "-", goes between the two. A non-empty after has to start with a space,
    // since it is appended straight to that name or to "--quiet".
    std::string before, after; // the command around its output
    bool saysWrote = true;     // group prints its figures instead
  };
  const std::vector<Case> cases = {
      {"winners " + som + " " + iris + " -o ", ""},
      {"winners " + som + " " + iris + " --hits -o ", ""},
      {"winners " + som + " " + iris + " --stream -o ", ""},
      {"convert " + iris + " ", ""},
      {"convert " + kExamples + "data/example_data.sm ", ""},
      {"group " + som + " -k 3 -o ", "", false},
      {kIris + " --scale -o ", ""},
      {kClusters + " --budget 100 -o ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // The kind of command picks the file's extension, so that the file run writes the same format
    // as standard output takes, and later picks how the bytes are checked.
    const bool png = c.before.rfind("render", 0) == 0;
    const std::string file = dir.Path(png ? "out.png" : "out.csv");
    const BatchRun::Outcome toFile = Run(c.before + file + c.after);
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    const BatchRun::Outcome toStream = Run(c.before + "-" + c.after);
    ASSERT_EQ(toStream.status, 0) << toStream.err;
    // Read within the case, because the next one of the same kind writes to the same name.
    const std::string written = BatchRun::Slurp(file);
    EXPECT_EQ(toStream.out, written);
    EXPECT_EQ(toFile.err.find("wrote " + file) != std::string::npos, c.saysWrote) << toFile.err;
    // For winners a file run that says only "wrote ..." leaves nothing to expect here. For group
    // the figures, on standard output in the file run, have to move to standard error so that the
    // stream holds the table alone.
    EXPECT_EQ(toStream.err, WithoutWrote(toFile.err) + toFile.out);
    const BatchRun::Outcome quiet = Run(c.before + "- --quiet" + c.after);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, written);
    EXPECT_EQ(quiet.err, "");
    if (png) {
      const Pixels p = Decode(toStream.out);
      // The size comes from --size 320x240 in both kIris and kClusters.
      EXPECT_EQ(p.width, 320);
      EXPECT_EQ(p.height, 240);
      EXPECT_EQ(DifferingPixels(p, Decode(written)), 0);
    } else {
      // A table that parses: a header, then rows of as many fields.
      std::istringstream csv(toStream.out);
      std::string line;
      ASSERT_TRUE(std::getline(csv, line));
      // Counts commas, one fewer than the fields: "a,b,c" gives 2. Quotes are not interpreted, so
      // a comma inside a quoted field would count as well.
      const auto fields = std::count(line.begin(), line.end(), ',');
      int rows = 0;
      while (std::getline(csv, line)) {
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), fields) << line;
        ++rows;
      }
      // A header without rows would pass the loop above unnoticed.
      EXPECT_GT(rows, 0);
    }
  }
  // Catches "-" being taken for the name of a file in the scratch directory.
  EXPECT_FALSE(fs::exists(dir.Path("-")));
}

TEST_F(CommandLineTest, QuietLeavesStandardErrorToRefusals)
{
  const std::string som = kExamples + "data/iris-som.sm";
  struct Case
  {
    std::string arguments;
    std::string out; // standard output, the same with and without --quiet
    // Whether the run without --quiet writes to standard error. It is false for group, which
    // reports its figures on standard output instead.
    bool says = true;
  };
  // The group figures are compared as exact text, so a change to the example map, to the grouping
  // or to the number format shows up here.
  const std::vector<Case> cases = {
      {"convert " + som + " " + dir.Path("copy.sm"), ""},
      {"winners " + som + " " + kExamples + "data/iris.csv -o " + dir.Path("w.csv"), ""},
      {"group " + som + " -k 3 -o " + dir.Path("g.sm"),
       "average silhouette: 0.471203\nwithin-group sum of squares: 48.4104\n", false},
      // Says a sample is drawn: a note, not data.
      {kClusters + " --budget 100 -o " + dir.Path("v.png"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const BatchRun::Outcome loud = Run(c.arguments);
    EXPECT_EQ(loud.status, 0);
    EXPECT_EQ(loud.err.empty(), !c.says) << loud.err;
    EXPECT_EQ(loud.out, c.out);
    const BatchRun::Outcome quiet = Run(c.arguments + " --quiet");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, c.out);
  }
  // --quiet silences notes, not refusals: the line and status 2 remain, and standard output stays
  // empty although -o - was given.
  const BatchRun::Outcome refused = Run("winners " + som + " " + som + " -o - --quiet");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "shoalmark-batch: " + som +
                             ": a SOM, not data (its prototypes are no "
                             "tuples to map)\n");
  EXPECT_EQ(refused.out, "");
}

// A refusal names the option that would have helped.
TEST_F(CommandLineTest, RefusalsNameTheOptionThatHelps)
{
  // Starts with a space because it follows "not", and ends with one before the file names, the
  // only part in which the two refusals differ.
  const std::string map = " a map (its size and topology would be lost); give -o a file, ";
  struct Case
  {
    std::string arguments;
    std::string line;
  };
  // The first case leaves out --scale to provoke the range refusal; the other iris cases give it
  // so that their own option is what gets refused. The values sit just outside what is allowed: 5
  // and 0.1 around 0.25 to 4, and component 4 where 3 is the last.
  const std::vector<Case> cases = {
      {kIris + " -o " + dir.Path("x.png"),
       "Value(s) out of Range: the mapped values must lie in [0, 1]; --scale shows values as "
       "loaded"},
      {"train " + kExamples + "data/iris.csv -W 3 -H 2 -o -",
       "-o -: standard output takes CSV tables and PNG pictures, not" + map + "SOM.sm or SOM.cod"},
      {"convert --som 2 2 " + kExamples + "data/iris.csv -",
       "-o -: standard output takes CSV tables and PNG pictures, not" + map + "MAP.sm or MAP.cod"},
      {kIris + " --scale --terrain-colours categorical -o -",
       "--terrain-colours categorical colours the clusters of a cluster plane: it needs "
       "--terrain cluster (and --cluster)"},
      {kIris + " --scale --terrain-colours rainbow -o -",
       "option --terrain-colours takes hue, viridis or categorical, not 'rainbow'"},
      {kIris + " --scale --fish-size 5 -o -",
       "option --fish-size takes a factor from 0.25 to 4, not '5'"},
      {kIris + " --scale --fish-size 0.1 -o -",
       "option --fish-size takes a factor from 0.25 to 4, not '0.1'"},
      {kIris + " --scale --terrain component 4 -o -",
       "--terrain component \"4\": the SOM has no such component (4 components, numbered from 0 "
       "to 3, or their names)"},
      {kIris + " --scale --terrain relief -o -",
       "option --terrain takes umat, component N, cluster, labels, hits or error, not 'relief'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const BatchRun::Outcome o = Run(c.arguments);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "shoalmark-batch: " + c.line + "\n");
    EXPECT_EQ(o.out, "");
  }
  // Only the first case names a file; the others would have written to standard output, which the
  // loop checks.
  EXPECT_FALSE(fs::exists(dir.Path("x.png")));
}

// The terrain, its colours and the fish size as render's options: each
// picture against another that must match it or differ from it.
TEST_F(CommandLineTest, RenderOptionsChangeThePictureAsAsked)
{
  // Without --scale this scene is refused, as its values lie outside [0, 1].
  const std::string iris = kIris + " --scale";
  struct Case
  {
    std::string first, second;
    bool same;
  };
  // Pairs that must match pin synonyms and defaults: umatrix is umat, 'petal length' is component
  // 2, and hue, size 1 and mapping draw what the scene draws without the option. The quotes keep
  // the two-word name one argument.
  const std::vector<Case> cases = {
      {iris + " --terrain umat", iris + " --terrain umatrix", true},
      {iris + " --terrain umat", iris + " --terrain component 0", false},
      {iris + " --terrain component 2", iris + " --terrain component 0", false},
      {iris + " --terrain component 2", iris + " --terrain component 'petal length'", true},
      // "component" alone keeps the settings file's component (0 here).
      {iris + " --terrain component", iris + " --terrain component 0", true},
      {iris + " --terrain-colours hue", iris, true},
      {iris + " --terrain-colours viridis", iris, false},
      {iris + " --terrain component 1 --terrain-colours viridis", iris + " --terrain component 1",
       false},
      {kClusters + " --terrain-colours categorical", kClusters + " --terrain-colours hue", false},
      {iris + " --fish-size 1", iris, true},
      {iris + " --fish-size 2", iris, false},
      {iris + " --fish-size 0.5", iris, false},
      {iris + " --fish-colour mapping", iris, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " against " + c.second);
    const BatchRun::Outcome a = Run(c.first + " -o -");
    const BatchRun::Outcome b = Run(c.second + " -o -");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const long differing = DifferingPixels(Decode(a.out), Decode(b.out));
    // 500 of the 76800 pixels is about 0.65 percent, so a few stray pixels do not pass for a
    // visible change.
    if (c.same)
      EXPECT_EQ(differing, 0);
    else
      EXPECT_GT(differing, 500);
  }
}

namespace {
// Starts shoalmark-batch with `arguments`, its output streams into files of
// `folder`; Ctrl+C once it has its handler and `delay` has passed; returns
// the wait status.
int InterruptedRun(const std::vector<std::string>& arguments, const std::string& folder,
                   std::chrono::milliseconds delay)
{
  const std::string program = std::string(SHOALMARK_BINARY_DIR) + "/batch/shoalmark-batch";
  // Started directly because execv keeps the process id: child is then the program itself, so the
  // signal reaches it and its own wait status comes back.
  const pid_t child = fork();
  if (child == 0) {
    // O_TRUNC drops the text of the previous case, which used the same folder.
    const int out = open((folder + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((folder + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
      argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    unsetenv("DISPLAY");
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit ends the forked copy without running the test program's
    // exit handlers or flushing its buffers a second time; the caller then sees 127 instead of
    // 130.
    _exit(127);
  }
  // SigCgt in /proc: the signals the process catches; SIGINT is bit 2.
  const auto start = std::chrono::steady_clock::now();
  // A SIGINT sent before the handler is installed would kill the program by default action, so
  // this polls until the handler shows. The file is opened anew each round to get the current
  // state. With SIGINT being 2 the mask is shifted by 1, so a mask of 2 gives 1.
  for (;;) {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    std::string line;
    bool caught = false;
    while (std::getline(status, line))
      if (line.rfind("SigCgt:", 0) == 0)
        caught = (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    // After 30 seconds the signal is sent regardless, so a program that never installs a handler
    // fails the test rather than holding up this loop.
    if (caught || std::chrono::steady_clock::now() - start > std::chrono::seconds(30))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(delay);
  kill(child, SIGINT);
  int status = 0;
  // Blocks until the program has ended, then reaps it. The result is the raw wait status, to be
  // read with WIFEXITED and its relatives.
  waitpid(child, &status, 0);
  return status;
}
} // namespace

// Ctrl+C during a long training or render: exit status 130, one line, and
// the old output file as it was, no temporary file beside it.
TEST_F(CommandLineTest, CtrlCStopsWithStatus130AndLeavesNoOutput)
{
  // A fixed seed, so that repeated runs train on the same table.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::string data = "a,b,c,d,e,f\n";
  for (int k = 0; k < 20000; ++k) {
    for (int c = 0; c < 6; ++c)
      data += std::to_string(value(random)) + (c < 5 ? "," : "\n");
  }
  // Two directories: the input and the captured streams go into work, so that a listing of out
  // shows nothing but the output file and what the run left beside it.
  ScratchDir work("shoalmark-interrupt");
  const std::string csv = work.Write("data.csv", data);
  ScratchDir out("shoalmark-interrupt-out");
  struct Case
  {
    std::vector<std::string> arguments;
    std::string output;
    std::chrono::milliseconds delay;
  };
  const std::string examples = kExamples;
  // A million epochs and a 4000x3000 picture keep the program busy well beyond the delay, so the
  // signal finds it unfinished.
  const std::vector<Case> cases = {
      // Interrupted at once, while still reading; and after a second, training.
      {{"train", csv, "-W", "30", "-H", "30", "--epochs", "1000000", "-o", out.Path("map.sm")},
       "map.sm",
       std::chrono::milliseconds(0)},
      {{"train", csv, "-W", "30", "-H", "30", "--epochs", "1000000", "-o", out.Path("map.sm")},
       "map.sm",
       std::chrono::milliseconds(1000)},
      {{"render", "--som", examples + "data/example_som.sm", "--data",
        examples + "data/example_data.sm", "--settings",
        examples + "settings/example_data_clusters.txt", "--cluster",
        examples + "data/example_clusters.sm", "--size", "4000x3000", "-o", out.Path("v.png")},
       "v.png",
       std::chrono::milliseconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " after " + std::to_string(c.delay.count()) + " ms");
    out.Write(c.output, "the old file");
    const int status = InterruptedRun(c.arguments, work.Dir(), c.delay);
    // 130 is 128 + 2, the status a shell also reports for death by SIGINT. The raw status tells
    // the two apart: the program has to catch the signal and exit by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(BatchRun::Slurp(work.Path("stderr.txt")), "shoalmark-batch: interrupted\n");
    EXPECT_EQ(BatchRun::Slurp(work.Path("stdout.txt")), "");
    EXPECT_EQ(BatchRun::Slurp(out.Path(c.output)), "the old file");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out.Dir()))
      left.push_back(entry.path().filename().string());
    // A leftover temporary file would add a second name. With one name expected, the unspecified
    // order of the directory listing does not matter.
    EXPECT_EQ(left, std::vector<std::string>{c.output});
    // Otherwise map.sm would still be there when the render case lists the directory and expects
    // v.png alone.
    fs::remove(out.Path(c.output));
  }
  // The other statuses: done, and bad arguments.
  EXPECT_EQ(Run("convert " + csv + " " + out.Path("copy.sm") + " --quiet").status, 0);
  // An input without an output is refused as bad arguments.
  EXPECT_EQ(Run("convert " + csv).status, 2);
}
