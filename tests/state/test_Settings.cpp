/*
 * Pins down how a Settings record starts, what it prints, and how its text file of 26 lines is
 * written, read and refused. The tests compare files and console output line by line, and State()
 * flattens a record into one string so that a refused load can be shown to change nothing. The
 * console capture is created before the records, since they print while being built and destroyed,
 * and is cleared just before the step under test. The last tests cover values that stay out of the
 * file, one of which travels through SettingsRecord instead.
 */
#include "state/Settings.h"
#include "state/SettingsRecord.h"

#include "support/ConsoleCapture.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Splits at line feeds and keeps empty lines. A final line feed adds no extra entry, so a settings
// file gives 26 strings; a carriage return would stay in its string.
std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Binary mode keeps the bytes as they are, which the byte-for-byte comparisons need. A file that
// cannot be opened gives an empty string.
std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::string& path, const std::string& text)
{
  // The unnamed stream is closed at the end of this statement, so the text is on file before the
  // next call reads it. Old content is replaced.
  std::ofstream(path, std::ios::binary) << text;
}

// Everything the file holds plus what it must leave alone, as one string.
std::string State(Settings& s)
{
  // The separators keep neighbouring values apart: 1 and 12 would otherwise read the same as 11
  // and 2. Fish size, colour map and display scaling are not part of this string.
  std::ostringstream out;
  out << s.getVisType() << '|' << s.getSomDS() << '|' << s.getDataset() << '|'
      << s.getMappingDataset() << '|' << s.getClusterDS() << '|' << s.getGlyphType() << '|';
  // The index stays in range because getMapping prints a message for a bad one, and the refusal
  // tests expect an empty console after calling State().
  for (int i = 0; i < s.getMapDim(); ++i)
    out << s.getMapping(i) << ',';
  out << '|' << s.getComponent() << '|' << s.getGridType() << '|' << s.getDetail() << '|'
      << s.getHeightOverSOM() << '|' << s.getNodeDistance() << '|' << s.getGridLeveling() << '|'
      << s.getHSI() << '|' << s.getRadius() << '|' << s.getGlyphSizeMin() << '|'
      << s.getGlyphSizeMax() << '|';
  for (int i = 0; i < 17; ++i)
    out << s.getGlyphDefault(i) << ',';
  return out.str();
}

// GoogleTest builds a new fixture object for each test, so the tests share no files, and the
// folder is removed with the fixture.
class SettingsTest : public ::testing::Test
{
protected:
  std::string Path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  QTemporaryDir dir;
};

TEST_F(SettingsTest, FreshRecordPrintsItsMessagesAndSavesTheStartValues)
{
  ConsoleCapture console;
  {
    // The inner scope ends the record's life while the console is still captured, so the messages
    // of the destructor can be checked.
    Settings s;
    EXPECT_EQ(console.Out(), "array not allocated yet - initing\nsettings inited\n");
    s.toFile(Path("fresh"));
    // Drops the messages of construction and saving, leaving those of the destructor for the next
    // check.
    console.Clear();
  }
  EXPECT_EQ(console.Out(), "deleting mapping (~Settings)\ndeleting defaults (~Settings)\n");

  // The file order is: two names, 17 mapping entries, then grid type, height over SOM, node
  // distance, HSI flag, radius, minimum and maximum glyph size. That makes 2 + 17 + 7 = 26 lines.
  std::vector<std::string> expected = { "no dataset", "no dataset" };
  for (int i = 0; i < 17; ++i)
    expected.push_back("-1");
  for (const char* line : { "0", "5", "-1", "0", "-1", "3", "4" })
    expected.push_back(line);
  const std::string text = ReadAll(Path("fresh"));
  EXPECT_EQ(Lines(text), expected);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(console.Err().empty());
}

TEST_F(SettingsTest, StartValuesNotInTheFile)
{
  ConsoleCapture console;
  Settings s;
  EXPECT_EQ(s.getVisType(), 3);
  EXPECT_EQ(s.getMappingDataset(), "no dataset");
  EXPECT_EQ(s.getClusterDS(), "no dataset");
  EXPECT_EQ(s.getGlyphType(), FISH);
  EXPECT_EQ(s.getMapDim(), 17);
  EXPECT_EQ(s.getComponent(), 0);
  EXPECT_FLOAT_EQ(s.getGridLeveling(), 15.0f);
  // Slots 0 to 11 start at 0.5; the last five differ, so their order matters.
  const float defaults[17] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.5f, 0.9f, 0.7f, 0.2f, 0.0f, 0.0f };
  for (int i = 0; i < 17; ++i)
    EXPECT_FLOAT_EQ(s.getGlyphDefault(i), defaults[i]) << i;
}

TEST_F(SettingsTest, MappingAccessTakesValueThenIndexAndRefusesBadIndices)
{
  ConsoleCapture console;
  Settings s;
  console.Clear();
  // The value comes first, then the index. Slot 2 becomes 4 while slot 4 stays at -1, which would
  // fail if the two were swapped.
  s.setMapping(4, 2);
  EXPECT_EQ(s.getMapping(2), 4);
  EXPECT_EQ(s.getMapping(4), -1);
  EXPECT_TRUE(console.Out().empty());

  // 17 is the first index past the end. The -1 returned is also what an unused slot holds, so the
  // printed message is what tells the two apart.
  EXPECT_EQ(s.getMapping(17), -1);
  s.setMapping(4, 17);
  s.setMapping(4, -1);
  EXPECT_EQ(console.Out(),
    "idx out of range! - idx = 17   mapping dim = 17\n"
    "idx out of range! - idx = 17   mapping dim = 17\n"
    "idx out of range! - idx = -1   mapping dim = 17\n");
  // The refused writes must not have landed in another slot.
  for (int i = 0; i < 17; ++i)
    EXPECT_EQ(s.getMapping(i), i == 2 ? 4 : -1);

  console.Clear();
  int values[17];
  for (int i = 0; i < 17; ++i)
    values[i] = 16 - i;
  // Values that fall from 16 to 0 differ from the slot numbers at both ends, so a mapping filled
  // with its own indices would fail.
  s.setMapping(values);
  EXPECT_EQ(s.getMapping()[0], 16);
  EXPECT_EQ(s.getMapping()[16], 0);
  // The getter without an index prints a line per call, and it was called twice; the getter with
  // an index prints nothing.
  EXPECT_EQ(console.Out(), "setMapping(settings)\ngetMapping(settings)\ngetMapping(settings)\n");
}

TEST_F(SettingsTest, ArrayFunctions)
{
  ConsoleCapture console;
  // Without a fill value the entries count up from 0, so slot 16 holds 16. The later call with -1
  // fills the whole array with -1.
  int* counting = Settings::init_array(17);
  int* same = Settings::resize_array(counting, 17, 17, -1);
  // An unchanged size hands back the same pointer, so the caller must not treat the result as a
  // second array.
  EXPECT_EQ(same, counting);

  // Slots 0 to 16 keep their values and the new slots 17 to 19 get the fill value. From here on
  // the test uses just the returned pointer and deletes the last one.
  int* grown = Settings::resize_array(counting, 17, 20, -1);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(grown[i], i < 17 ? i : -1) << i;
  int* shrunk = Settings::resize_array(grown, 20, 10);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(shrunk[i], i);
  delete[] shrunk;

  int* minus = Settings::init_array(17, -1);
  // With no fill value the new slots get their own index, here 17, 18 and 19, while the old ones
  // keep -1.
  int* regrown = Settings::resize_array(minus, 17, 20);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(regrown[i], i < 17 ? -1 : i) << i;
  delete[] regrown;
  // Two messages for two init_array calls; resizing prints nothing.
  EXPECT_EQ(console.Out(), "array not allocated yet - initing\narray not allocated yet - initing\n");
}

TEST_F(SettingsTest, UnknownGlyphTypeKeepsTheMapping)
{
  ConsoleCapture console;
  Settings s;
  // The last slot is used because it would be the first to go if the mapping became shorter.
  s.setMapping(3, 16);
  s.setGlyphType(7);
  EXPECT_EQ(s.getMapDim(), 17);
  EXPECT_EQ(s.getMapping(16), 3);
  s.setGlyphType(FISH);
  EXPECT_EQ(s.getMapDim(), 17);
  EXPECT_EQ(s.getMapping(16), 3);
}

TEST_F(SettingsTest, SaveAndLoadRoundTripKeepsWhatTheFileDoesNotHold)
{
  ConsoleCapture console;
  Settings saved;
  // Blanks at the start, in the middle and at the end show that a name is taken as a whole line
  // and is neither split nor trimmed.
  saved.setSomDS("  my som  with blanks ");
  saved.setDataset("data set 2");
  // Mixes unused slots with used ones: slot 0 gets -1, slot 1 gets 6 and slot 16 gets 21.
  for (int i = 0; i < 17; ++i)
    saved.setMapping(i % 3 == 0 ? -1 : i + 5, i);
  saved.setGridType(2);
  saved.setHeightOverSOM(7.25f);
  // Seven digits are more than the file keeps. It is written as 1.23457e+06, which reads back as
  // 1234570, 3 too high, so the check after loading allows 5.
  saved.setNodeDistance(1234567.0f);
  saved.setHSI(false);
  saved.setRadius(0.000012345f);
  saved.setGlyphSize(1.0f / 3.0f, 2.5f);
  saved.toFile(Path("round"));

  const std::vector<std::string> lines = Lines(ReadAll(Path("round")));
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[20], "7.25");
  EXPECT_EQ(lines[21], "1.23457e+06");
  EXPECT_EQ(lines[22], "0");
  EXPECT_EQ(lines[23], "1.2345e-05");
  EXPECT_EQ(lines[24], "0.333333");
  EXPECT_EQ(lines[25], "2.5");

  Settings loaded;
  // These fields have no line in the file. They get values unlike the start values, so a load that
  // reset them would be noticed.
  loaded.setVisType(2);
  loaded.setMappingDataset("extra");
  loaded.setClusterDS("clusters");
  loaded.setComponent(4);
  loaded.setGridLeveling(3.0f);
  loaded.setDetail(2);
  // The record keeps this very array, as the pointer check at the end shows, so it is allocated
  // with new[] and not deleted here.
  float* defaults = new float[17]();
  defaults[12] = 0.1f;
  loaded.setGlyphDefaults(defaults);
  console.Clear();
  loaded.fromFile(Path("round"));
  EXPECT_TRUE(console.Err().empty()) << console.Err();
  // Looks for the closing part of the message alone; the text before it is left open.
  EXPECT_NE(console.Out().find(" LOADED" + std::string(44, '!') + "\n"), std::string::npos);

  EXPECT_EQ(loaded.getSomDS(), "  my som  with blanks ");
  EXPECT_EQ(loaded.getDataset(), "data set 2");
  for (int i = 0; i < 17; ++i)
    EXPECT_EQ(loaded.getMapping(i), saved.getMapping(i)) << i;
  EXPECT_EQ(loaded.getGridType(), 2);
  EXPECT_FLOAT_EQ(loaded.getHeightOverSOM(), 7.25f);
  EXPECT_NEAR(loaded.getNodeDistance(), 1234567.0f, 5.0f);
  EXPECT_FALSE(loaded.getHSI());
  EXPECT_NEAR(loaded.getRadius(), 0.000012345f, 1e-10f);
  // The file holds 0.333333, which is about 0.0000003 below one third and so within the tolerance.
  EXPECT_NEAR(loaded.getGlyphSizeMin(), 1.0f / 3.0f, 1e-6f);
  EXPECT_FLOAT_EQ(loaded.getGlyphSizeMax(), 2.5f);

  EXPECT_EQ(loaded.getVisType(), 2);
  EXPECT_EQ(loaded.getMappingDataset(), "extra");
  EXPECT_EQ(loaded.getClusterDS(), "clusters");
  EXPECT_EQ(loaded.getComponent(), 4);
  EXPECT_FLOAT_EQ(loaded.getGridLeveling(), 3.0f);
  EXPECT_EQ(loaded.getDetail(), 2);
  EXPECT_EQ(loaded.getGlyphDefaults(), defaults);
  EXPECT_FLOAT_EQ(loaded.getGlyphDefault(12), 0.1f);
}

// Line 23 is read as a number: 2 colours the fish by hue, saturation and
// intensity; anything else by red, green and blue, as every file of earlier
// versions was drawn (a record never rendered saved a 1 there). A record
// saves 2 or 0, and reads back what it saved.
TEST_F(SettingsTest, HsiFlagIsReadAsANumber)
{
  ConsoleCapture console;
  const std::string head = "a\nb\n" + std::string("-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n-1\n") + "0\n5\n-1\n";
  for (auto [flag, expected] : { std::pair<const char*, bool>{ "2", true }, { "2.0", true },
         { "0.5", false }, { "0", false }, { "1", false }, { "3", false } })
  {
    // Radius and minimum glyph size share a line here, and the file is still accepted, so numbers
    // may be parted by a blank as well as by a line end.
    WriteAll(Path("hsi"), head + flag + "\n-1 3\n4\n");
    Settings s;
    // Starts from the opposite value, so a load that left the flag alone would fail.
    s.setHSI(!expected);
    s.fromFile(Path("hsi"));
    EXPECT_EQ(s.getHSI(), expected) << flag;
  }
  for (bool hsi : { true, false })
  {
    Settings saved;
    saved.setHSI(hsi);
    ASSERT_TRUE(saved.toFile(Path("saved")));
    EXPECT_EQ(Lines(ReadAll(Path("saved")))[22], hsi ? "2" : "0");
    Settings loaded;
    loaded.setHSI(!hsi);
    loaded.fromFile(Path("saved"));
    EXPECT_EQ(loaded.getHSI(), hsi);
  }
  EXPECT_TRUE(console.Err().empty()) << console.Err();
}

TEST_F(SettingsTest, PrintSelfLabelsAndLayout)
{
  ConsoleCapture console;
  Settings s;
  s.setSomDS("som");
  s.setDataset("data");
  s.setMapping(3, 0);
  console.Clear();
  s.PrintSelf();
  // No line break follows the last mapping entry, so the grid type continues on the same line and
  // has to be part of this string.
  std::string mapping = "mapping:          3  ";
  for (int i = 1; i < 17; ++i)
    mapping += "-1  ";
  mapping += "grid type:         0";
  // The empty first string stands for the line break with which the output begins.
  const std::vector<std::string> expected = { "", std::string(56, '='),
    "data sets:         som and data", "glyph type:       0", mapping, "height over som:   5",
    "node distance:     -1", "hsi on?            0", "radius:            -1",
    "glyph size:        min: 3  max: 4",
    "glyph defaults:    0.5  0.5  0.5  0.5  0.5  0.5  0.5  0.5  0.5  0.5  0.5  0.5  0.9  0.7  0.2  0  0  ",
    std::string(35, '=') };
  EXPECT_EQ(Lines(console.Out()), expected);
}

TEST_F(SettingsTest, RefusedFilesLeaveTheRecordAsItWas)
{
  ConsoleCapture console;
  Settings good;
  good.setSomDS("som a");
  good.setMapping(5, 0);
  good.toFile(Path("good"));
  const std::string text = ReadAll(Path("good"));
  std::vector<std::string> lines = Lines(text);
  // Puts back the line feed that Lines() removed, the last one included, so the damaged line is
  // the sole difference from the good file.
  auto join = [](const std::vector<std::string>& ls) {
    std::string out;
    for (const auto& l : ls)
      out += l + "\n";
    return out;
  };
  std::vector<std::string> badToken = lines;
  badToken[10] = "x7";
  std::vector<std::string> halfNumber = lines;
  halfNumber[22] = "1abc";
  std::vector<std::string> floatForInt = lines;
  floatForInt[19] = "1.5";

  // The truncated text loses its last two bytes, "4" and the line feed, so 25 lines remain and the
  // maximum glyph size is missing. The huge text has 1048577 bytes, one more than the limit.
  const struct
  {
    const char* name;
    std::string content;
    const char* reason;
  } cases[] = {
      {"empty", "", "ends early, before the data set name lines"},
      {"one line", "som\n", "ends early, before the data set name lines"},
      {"truncated", text.substr(0, text.size() - 2), "ends early, before the maximum glyph size"},
      {"no mapping", lines[0] + "\n" + lines[1] + "\n", "ends early, before mapping entry 0"},
      {"bad token", join(badToken), "line 11: \"x7\" is not an integer (mapping entry 8)"},
      {"half number", join(halfNumber), "line 23: \"1abc\" is not a number (the HSI flag)"},
      {"float grid type", join(floatForInt), "line 20: \"1.5\" is not an integer (the grid type)"},
      {"huge", std::string((1 << 20) + 1, '7'),
       "is larger than 1048576 bytes and no settings file"},
  };
  for (const auto& c : cases)
  {
    WriteAll(Path("bad"), c.content);
    Settings s;
    // A name, a mapping entry and a number from different parts of the file are changed first, so
    // a load that stored values before it met the error would show.
    s.setSomDS("kept");
    s.setMapping(2, 3);
    s.setHeightOverSOM(9.0f);
    const std::string before = State(s);
    console.Clear();
    try {
      s.fromFile(Path("bad"));
      ADD_FAILURE() << c.name << " taken";
    } catch (const Settings::FileRefusedException& e) {
      EXPECT_EQ(e.reason(), c.reason) << c.name;
    }
    EXPECT_EQ(State(s), before) << c.name;
    // The console line is the path followed by the same reason that the exception carries, and
    // nothing else may be printed.
    EXPECT_EQ(console.Err(), "Settings::fromFile: \"" + Path("bad") + "\" " + c.reason + "\n") << c.name;
    EXPECT_TRUE(console.Out().empty()) << c.name;
  }

  Settings s;
  const std::string before = State(s);
  console.Clear();
  EXPECT_THROW(s.fromFile(Path("missing")), Settings::FileRefusedException);
  EXPECT_EQ(State(s), before);
  EXPECT_EQ(console.Err(),
    "Settings::fromFile: \"" + Path("missing") + "\" cannot be opened: No such file or directory\n");

  console.Clear();
  // Linux lets a folder be opened for reading, so a failed open cannot be relied on to detect this
  // case; it has its own message.
  EXPECT_THROW(s.fromFile(dir.path().toStdString()), Settings::FileRefusedException);
  EXPECT_EQ(State(s), before);
  EXPECT_EQ(console.Err(), "Settings::fromFile: \"" + dir.path().toStdString() +
                             "\" is a directory, not a settings file\n");
}

// "Load settings" takes regular files only: a pipe is refused at once, as
// every other reader of the window refuses one, instead of waiting in
// open() for a writer. Only the batch program, given a pipe on its command
// line, reads one (never waiting when nothing writes to it).
TEST_F(SettingsTest, APipeIsRefusedAtOnceUnlessAskedFor)
{
  const std::string fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The loads run in a child process, so a blocked open ends the child and not the whole test
  // program.
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(10); // a blocked open ends the child with SIGALRM
    ConsoleCapture quiet;
    Settings s;
    // Collects the results as bits: 1 for the plain load, 2 for the load that allows a pipe. The
    // child leaves through _exit, which runs no destructors, so the temporary folder stays for the
    // parent to remove.
    int refused = 0;
    try {
      s.fromFile(fifo);
    } catch (const Settings::FileRefusedException& e) {
      refused += e.reason() == "is not a regular file" ? 1 : 0;
    }
    try {
      // With no writer the pipe gives end of file at once, so it is refused for the same reason as
      // an empty file.
      s.fromFile(fifo, true);
    } catch (const Settings::FileRefusedException& e) {
      refused += e.reason() == "ends early, before the data set name lines" ? 2 : 0;
    }
    ::_exit(refused);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // False when a signal ended the child, as the alarm does after ten seconds.
  ASSERT_TRUE(WIFEXITED(status)) << "hung on the pipe";
  // 3 is 1 + 2, so both loads were refused, each for its expected reason.
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

// Values no record can have are refused by line and value; the record stays.
TEST_F(SettingsTest, ImpossibleValuesAreRefusedByLineAndValue)
{
  ConsoleCapture console;
  Settings good;
  good.toFile(Path("good"));
  const std::vector<std::string> lines = Lines(ReadAll(Path("good")));
  const struct
  {
    int line; // 1-based
    const char* value;
    const char* reason;
  } cases[] = {
      {20, "7", "line 20: the grid type 7 is not one of 0 to 5"},
      {20, "-1", "line 20: the grid type -1 is not one of 0 to 5"},
      {3, "-7", "line 3: mapping entry 0 is -7, but a component is -1 (none) or from 0 up"},
      {19, "-2", "line 19: mapping entry 16 is -2, but a component is -1 (none) or from 0 up"},
      {21, "-1e30", "line 21: the height over SOM -1e+30 is below 0"},
      {21, "nan", "line 21: \"nan\" is not a number (the height over SOM)"},
      {22, "inf", "line 22: \"inf\" is not a number (the node distance)"},
      {25, "-5", "line 25: the minimum glyph size -5 is not above 0"},
      {26, "0", "line 26: the maximum glyph size 0 is not above 0"},
      {26, "2", "line 26: the maximum glyph size 2 is below the minimum glyph size 3"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> bad = lines;
    bad[static_cast<size_t>(c.line - 1)] = c.value;
    std::string text;
    for (const auto& l : bad)
      text += l + "\n";
    WriteAll(Path("bad"), text);
    Settings s;
    s.setMapping(2, 3);
    const std::string before = State(s);
    console.Clear();
    try {
      s.fromFile(Path("bad"));
      ADD_FAILURE() << c.reason << ": taken";
    } catch (const Settings::FileRefusedException& e) {
      EXPECT_EQ(e.reason(), c.reason);
    }
    EXPECT_EQ(State(s), before) << c.reason;
    EXPECT_EQ(console.Err(), "Settings::fromFile: \"" + Path("bad") + "\" " + c.reason + "\n");
  }

  // A line that ends in CR LF: the CR belongs to the line end, not to the name.
  good.setSomDS("som a");
  good.setDataset("data b");
  good.setMapping(4, 1);
  good.toFile(Path("lf"));
  std::string crlf;
  // Rewrites the good file with the other line ending, numbers included, so the last value has to
  // be read correctly with a carriage return after it.
  for (const auto& l : Lines(ReadAll(Path("lf"))))
    crlf += l + "\r\n";
  WriteAll(Path("crlf"), crlf);
  Settings s;
  s.fromFile(Path("crlf"));
  EXPECT_EQ(s.getSomDS(), "som a");
  EXPECT_EQ(s.getDataset(), "data b");
  EXPECT_EQ(s.getMapping(1), 4);
  EXPECT_FLOAT_EQ(s.getGlyphSizeMax(), 4.0f);
}

TEST_F(SettingsTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
  ConsoleCapture console;
  Settings s;
  s.toFile(Path("kept"));
  const std::string old = ReadAll(Path("kept"));
  // A directory in the way cannot be replaced by a file.
  ASSERT_TRUE(QDir(dir.path()).mkdir("adir"));
  console.Clear();
  // A failed save throws nothing here; it shows as one line on the error stream, so two failures
  // give two lines.
  s.toFile(Path("adir"));
  s.toFile(Path("nodir/file"));
  const std::vector<std::string> errors = Lines(console.Err());
  ASSERT_EQ(errors.size(), 2u);
  // rfind with position 0 tests whether the line starts with this text. What follows, the cause,
  // is left open.
  EXPECT_EQ(errors[0].rfind("Settings::toFile: cannot write \"" + Path("adir") + "\": ", 0), 0u);
  EXPECT_EQ(errors[1].rfind("Settings::toFile: cannot write \"" + Path("nodir/file") + "\": ", 0), 0u);
  EXPECT_EQ(ReadAll(Path("kept")), old);
  // Counts files, hidden ones too, but not folders. The single hit is "kept", so the failed saves
  // left no partial file behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Any bytes: no crash, and the record takes a file only whole.
TEST_F(SettingsTest, SurvivesMangledFiles)
{
  ConsoleCapture console;
  Settings source;
  source.setSomDS("som");
  source.setMapping(4, 1);
  source.toFile(Path("valid"));
  const std::string valid = ReadAll(Path("valid"));

  // The fixed seed gives the same edits on each run, so the round number in a failure message is
  // enough to repeat it.
  std::mt19937 random(20261221);
  for (int round = 0; round < 400; ++round)
  {
    std::string content = valid;
    // The valid file has 81 bytes, so rounds 0 to 80 cut it to each shorter length, beginning with
    // the empty file. The other 319 rounds make random edits.
    if (round < static_cast<int>(valid.size()))
      content.resize(static_cast<size_t>(round));
    else
    {
      const int edits = 1 + static_cast<int>(random() % 6);
      // An erase can leave nothing behind, and the remainder by a size of 0 below would be
      // undefined, so the loop stops on empty content.
      for (int e = 0; e < edits && !content.empty(); ++e)
      {
        const size_t at = random() % content.size();
        // One of three edits: overwrite a byte, remove up to 8 bytes (erase stops at the end of
        // the string), or insert 1 to 4 copies of one byte.
        switch (random() % 3)
        {
          case 0: content[at] = static_cast<char>(random() % 256); break;
          case 1: content.erase(at, 1 + random() % 8); break;
          default: content.insert(at, std::string(1 + random() % 4, static_cast<char>(random() % 256)));
        }
      }
    }
    WriteAll(Path("mangled"), content);
    Settings s;
    const std::string before = State(s);
    console.Clear();
    bool refused = false;
    try {
      s.fromFile(Path("mangled"));
    } catch (const Settings::FileRefusedException&) {
      refused = true;
    }
    // Being accepted is no failure: a changed letter in a name still makes a valid file. The
    // record has to be unchanged just when the file was refused.
    if (refused)
    {
      EXPECT_EQ(State(s), before) << round;
    }
    // A refusal prints a single line even when several edits did damage, and an accepted file
    // prints none.
    EXPECT_EQ(Lines(console.Err()).size(), refused ? 1u : 0u) << round;
  }
}

} // namespace

// Fish size and terrain colours live in the record only: the file stays the
// same 26 lines, byte for byte, and loading leaves both as they were.
TEST_F(SettingsTest, FishSizeAndColourMapStayOutOfTheFile)
{
  ConsoleCapture console;
  Settings plain;
  EXPECT_FLOAT_EQ(plain.getFishSize(), 1.0f);
  EXPECT_EQ(plain.getColourMap(), 0);
  plain.toFile(Path("plain"));

  Settings chosen;
  chosen.setFishSize(2.5f);
  chosen.setColourMap(1);
  chosen.toFile(Path("chosen"));
  EXPECT_EQ(ReadAll(Path("chosen")), ReadAll(Path("plain")));

  Settings loaded;
  // Both values differ from the start values 1.0 and 0 and from the saved record's 2.5 and 1, so a
  // reset and a load would both be noticed.
  loaded.setFishSize(0.5f);
  loaded.setColourMap(2);
  loaded.fromFile(Path("chosen"));
  EXPECT_FLOAT_EQ(loaded.getFishSize(), 0.5f);
  EXPECT_EQ(loaded.getColourMap(), 2);
}

// Display scaling, off at first, is no part of the 26-line file but travels
// with a record in a session.
TEST_F(SettingsTest, DisplayScalingStaysOutOfTheFileAndTravelsInSessions)
{
  ConsoleCapture console;
  Settings plain;
  EXPECT_FALSE(plain.getDisplayScaling());
  plain.toFile(Path("plain"));
  Settings scaled;
  scaled.setDisplayScaling(true);
  scaled.toFile(Path("scaled"));
  EXPECT_EQ(ReadAll(Path("scaled")), ReadAll(Path("plain")));
  // The file comes from a record with scaling off, so a load that touched the setting would switch
  // it off.
  scaled.fromFile(Path("plain"));
  EXPECT_TRUE(scaled.getDisplayScaling());

  // Goes through the session record in memory, without a file: From() reads the setting and
  // Restore() puts it into another Settings.
  const SessionFile::Record r = SettingsRecord::From(&scaled);
  EXPECT_TRUE(r.displayScaling);
  SettingsRecord::Restore(r, &plain);
  EXPECT_TRUE(plain.getDisplayScaling());
  Settings off;
  // The opposite direction matters as well: Restore has to switch the setting off again, not just
  // on.
  SettingsRecord::Restore(SettingsRecord::From(&off), &plain);
  EXPECT_FALSE(plain.getDisplayScaling());
}
