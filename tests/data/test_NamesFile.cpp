/*
 * Checks the text file of component names that lies beside a data file: how its lines are parsed,
 * put on an array, written, and removed once they no longer apply. Parse is tested on strings
 * alone, while the other tests use real files, directories and pipes in a scratch directory and
 * catch the one-line messages with ConsoleCapture. An array must have its component count before
 * Read is called, because the number of lines is compared with it. Write comes after the data file
 * is in place, because the companion starts with a line computed from that file.
 */
#include "data/ComponentNames.h"
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/CompanionFile.h"
#include "data/NamesFile.h"

#include "support/ConsoleCapture.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {
using Names = std::vector<std::string>;

// An array of `names.size()` components and two tuples, named as given.
void Name(vtkFloatArray* array, const Names& names)
{
  // The component count comes first because VTK sizes the storage from it: three names and two
  // tuples give 3 * 2 = 6 values.
  array->SetNumberOfComponents(int(names.size()));
  array->SetNumberOfTuples(2);
  array->Fill(0.5);
  // An empty string leaves the component without a name as far as these tests are concerned: an
  // array with nothing but empty names gets no companion.
  for (size_t c = 0; c < names.size(); ++c)
    array->SetComponentName(vtkIdType(c), names[c].c_str());
}

// Reads the names through ComponentNames::Name, which is expected to give an empty string for a
// component without a name, so the result has one entry per component.
Names NamesOf(vtkFloatArray* array)
{
  Names names;
  for (int c = 0; c < array->GetNumberOfComponents(); ++c)
    names.push_back(ComponentNames::Name(array, c));
  return names;
}
} // namespace

TEST(NamesFileTest, ParseTakesOneNamePerLineOrTellsTheFault)
{
  struct Case
  {
    std::string content;
    int components;
    Names names;       // when it fits
    std::string fault; // otherwise
  };
  // A line break ends a line and does not start another: three names count as 3 lines with or
  // without a final break, and "a" followed by two breaks counts as 2. A carriage return is
  // dropped directly before a line break but kept inside a name. One leading byte order mark is
  // skipped, so a file holding nothing else has 0 lines.
  const std::vector<Case> cases = {
      {"alcohol\nash\nhue\n", 3, {"alcohol", "ash", "hue"}, ""},
      {"alcohol\nash\nhue", 3, {"alcohol", "ash", "hue"}, ""},
      {"alcohol\r\nash\r\n\r\n", 3, {"alcohol", "ash", ""}, ""},
      {"a b\n\n c\n", 3, {"a b", "", " c"}, ""},
      {"\n", 1, {""}, ""},
      {"\xEF\xBB\xBF"
       "alcohol\nash\n",
       2,
       {"alcohol", "ash"},
       ""},
      {"S\xC3\xA4ure \xE2\x82\xAC \xF0\x9F\x90\x9F\n",
       1,
       {"S\xC3\xA4ure \xE2\x82\xAC \xF0\x9F\x90\x9F"},
       ""},
      {"a\rb\n", 1, {"a\rb"}, ""},
      {"alcohol\nash\n", 3, {}, "it has 2 lines for 3 components"},
      {"a\nb\nc\nd\n", 3, {}, "it has 4 lines for 3 components"},
      {"a\n\n", 1, {}, "it has 2 lines for 1 component"},
      {"", 1, {}, "it has 0 lines for 1 component"},
      {"\xEF\xBB\xBF", 1, {}, "it has 0 lines for 1 component"},
      {"a\nb\nc\n", 1, {}, "it has 3 lines for 1 component"},
      {"S\xE4ure\n", 1, {}, "line 1 is not UTF-8 text"},
      {"a\n\xC0\xAF\n", 2, {}, "line 2 is not UTF-8 text"},         // overlong '/'
      {"a\n\xED\xA0\x80\n", 2, {}, "line 2 is not UTF-8 text"},     // surrogate
      {"a\n\xF4\x90\x80\x80\n", 2, {}, "line 2 is not UTF-8 text"}, // above U+10FFFF
      {"a\n\xE2\x82", 2, {}, "line 2 is not UTF-8 text"},           // cut short
      {std::string("a\nb\0c\n", 6), 2, {}, "line 2 holds a NUL character"},
      {std::string(NamesFile::maxBytes + 1, '\n'),
       int(NamesFile::maxBytes + 1),
       {},
       "it is larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("content: [" + c.content.substr(0, 40) + "]");
    // Starts with an entry so that the comparison below also shows that Parse clears its output
    // when it reports a fault.
    Names names{"left over"};
    EXPECT_EQ(NamesFile::Parse(c.content, c.components, names), c.fault);
    EXPECT_EQ(names, c.names);
  }
  // Exactly at the limit is still a companion.
  Names names;
  // The limit is inclusive. maxBytes line breaks are as many empty lines, so size and component
  // count both fit; one byte more is the refused case in the table.
  EXPECT_EQ(
      NamesFile::Parse(std::string(NamesFile::maxBytes, '\n'), int(NamesFile::maxBytes), names),
      "");
  EXPECT_EQ(names.size(), NamesFile::maxBytes);
}

TEST(NamesFileTest, ReadGivesTheArrayItsNamesOrIgnoresAMisfitWithOneLine)
{
  ScratchDir dir;
  const std::string data = dir.Write("wine.sm", "not read here");
  const std::string companion = NamesFile::PathFor(data);
  EXPECT_EQ(companion, data + ".names");

  {
    // No companion: no names, nothing said.
    vtkNew<vtkFloatArray> array;
    Name(array, {"", "", ""});
    ConsoleCapture console;
    EXPECT_FALSE(NamesFile::Read(data, array));
    EXPECT_EQ(console.Err(), "");
  }
  {
    // Has no tie line of the kind NamesFile::Write puts first, and is expected to be accepted all
    // the same.
    dir.Write("wine.sm.names", "alcohol\n\nhue\n");
    vtkNew<vtkFloatArray> array;
    array->SetNumberOfComponents(3);
    ConsoleCapture console;
    EXPECT_TRUE(NamesFile::Read(data, array));
    EXPECT_EQ(console.Err(), "");
    EXPECT_EQ(NamesOf(array), (Names{"alcohol", "", "hue"}));
    // A label is the component's index followed by its name, or the index alone when the name is
    // empty.
    EXPECT_EQ(ComponentNames::Label(array, 0), "0 alcohol");
    EXPECT_EQ(ComponentNames::Label(array, 1), "1");
  }

  struct Misfit
  {
    const char* what;
    std::function<void()> make;
    std::string fault;
  };
  // The order matters: each entry finds what the one before left at the companion's path. The
  // directory case has to unlink a regular file first, and the pipe case has to remove that
  // directory.
  const std::vector<Misfit> misfits = {
      {"one line too few", [&] { dir.Write("wine.sm.names", "alcohol\nash\n"); },
       "it has 2 lines for 3 components"},
      {"Latin-1", [&] { dir.Write("wine.sm.names", "alcohol\nS\xE4ure\nhue\n"); },
       "line 2 is not UTF-8 text"},
      {"too large", [&] { dir.Write("wine.sm.names", std::string(NamesFile::maxBytes + 1, 'x')); },
       "it is larger than 1 MiB"},
      {"a directory",
       [&] {
         ::unlink(companion.c_str());
         // A failed ASSERT here returns from the lambda only, so the loop still goes on to its
         // checks.
         ASSERT_EQ(::mkdir(companion.c_str(), 0755), 0);
       },
       "it is not a regular file"},
      {"a pipe, which must not block the read",
       [&] {
         ::rmdir(companion.c_str());
         // Opening a pipe for reading waits for a writer, and there is none. Read therefore has to
         // find out the file's type without such an open, or this test would hang.
         ASSERT_EQ(::mkfifo(companion.c_str(), 0644), 0);
       },
       "it is not a regular file"},
  };
  for (const Misfit& m : misfits) {
    SCOPED_TRACE(m.what);
    m.make();
    vtkNew<vtkFloatArray> array;
    array->SetNumberOfComponents(3);
    ConsoleCapture console;
    EXPECT_FALSE(NamesFile::Read(data, array));
    // The whole of standard error is compared, so a misfit may print this one line and nothing
    // more.
    EXPECT_EQ(console.Err(),
              "Component names file \"" + companion + "\" ignored: " + m.fault + ".\n");
    EXPECT_FALSE(array->HasAComponentName());
  }

  ::unlink(companion.c_str());
  dir.Write("wine.sm.names", "alcohol\nash\nhue\n");
  ASSERT_EQ(::chmod(companion.c_str(), 0), 0);
  // The super-user can read a file of mode 0, so the refusal can only be seen under another user.
  if (::geteuid() != 0) {
    vtkNew<vtkFloatArray> array;
    array->SetNumberOfComponents(3);
    ConsoleCapture console;
    EXPECT_FALSE(NamesFile::Read(data, array));
    EXPECT_EQ(console.Err(), "Component names file \"" + companion +
                                 "\" ignored: it cannot be read (Permission denied).\n");
  }
}

TEST(NamesFileTest, WriteRoundTripsAndLeavesTheDataFileAsItWas)
{
  ScratchDir dir;
  DSContainer* store = DSContainer::GetMe();
  vtkNew<vtkFloatArray> array;
  array->SetName("wine");
  Name(array, {"", "", ""});
  store->AddDS(array, -1, -1, DATA);
  const std::string plain = dir.Path("plain.sm");
  DataReader::SaveFile(plain, "wine");

  // Name fills in 0.5 again, so the two saved sets differ in their component names and in nothing
  // else.
  Name(array, {"alcohol", "", "color intensity"});
  const std::string named = dir.Path("named.sm");
  DataReader::SaveFile(named, "wine");
  // Comes after SaveFile because the companion's first line is derived from the data file as it
  // stands on disk.
  NamesFile::Write(named, array);
  store->RemoveDS("wine");

  // The data file is the same with or without names; the names go beside it.
  EXPECT_EQ(ScratchDir::Read(named), ScratchDir::Read(plain));
  EXPECT_EQ(ScratchDir::Read(named + ".names"),
            CompanionFile::TieLine(CompanionFile::Of(named)) + "alcohol\n\ncolor intensity\n");

  DataReader reader;
  reader.Init();
  reader.OpenFile(named);
  EXPECT_TRUE(NamesFile::Read(named, reader.GetDataArray()));
  EXPECT_EQ(NamesOf(reader.GetDataArray()), (Names{"alcohol", "", "color intensity"}));
  DSContainer::Delete();
}

TEST(NamesFileTest, WrittenNamesAlwaysReadBack)
{
  struct Case
  {
    const char* what;
    Names names;
    std::string written;
    Names read;
  };
  // Each line break byte turns into one blank, so CR LF gives two and the line count stays equal
  // to the component count. The byte E4 is not valid UTF-8 and is written as C3 A4. A name's own
  // leading byte order mark gets a second one before it, because reading drops one.
  const std::vector<Case> cases = {
      {"line breaks become blanks",
       {"two\nlines", "cr\r", "\r\n"},
       "two lines\ncr \n  \n",
       {"two lines", "cr ", "  "}},
      {"Latin-1 bytes become their characters",
       {"S\xE4ure", "\xC3\xA4"},
       "S\xC3\xA4ure\n\xC3\xA4\n",
       {"S\xC3\xA4ure", "\xC3\xA4"}},
      {"a first name that starts with a byte order mark keeps it",
       {"\xEF\xBB\xBFx", "y"},
       "\xEF\xBB\xBF\xEF\xBB\xBFx\ny\n",
       {"\xEF\xBB\xBFx", "y"}},
  };
  ScratchDir dir;
  const std::string data = dir.Write("d.sm", "saved before its names");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vtkNew<vtkFloatArray> array;
    Name(array, c.names);
    NamesFile::Write(data, array);
    EXPECT_EQ(ScratchDir::Read(data + ".names"),
              CompanionFile::TieLine(CompanionFile::Of(data)) + c.written);
    vtkNew<vtkFloatArray> back;
    back->SetNumberOfComponents(int(c.names.size()));
    EXPECT_TRUE(NamesFile::Read(data, back));
    EXPECT_EQ(NamesOf(back), c.read);
  }
}

TEST(NamesFileTest, SavingWithoutNamesRemovesTheOldCompanion)
{
  ScratchDir dir;
  const std::string data = dir.Write("d.sm", "saved before its names");
  vtkNew<vtkFloatArray> unnamed;
  Name(unnamed, {"", ""});

  // Nothing to remove, nothing created.
  NamesFile::Write(data, unnamed);
  EXPECT_NE(::access((data + ".names").c_str(), F_OK), 0);

  // The old names would attach to a data set that is not theirs.
  dir.Write("d.sm.names", "old\nnames\n");
  // With no names to write, Write has to delete the file that is there.
  NamesFile::Write(data, unnamed);
  EXPECT_NE(::access((data + ".names").c_str(), F_OK), 0);

  // A companion that cannot be written does not stay behind either.
  dir.Write("d.sm.names", "old\nnames\n");
  vtkNew<vtkFloatArray> huge;
  // One name of maxBytes bytes passes the limit as soon as its line break is added.
  Name(huge, {std::string(NamesFile::maxBytes, 'x'), ""});
  ConsoleCapture console;
  EXPECT_THROW(NamesFile::Write(data, huge), NamesFile::NotWrittenException);
  EXPECT_EQ(console.Err(),
            "Component names not written to \"" + data + ".names\": they take more than 1 MiB.\n");
  EXPECT_NE(::access((data + ".names").c_str(), F_OK), 0);

  // Where the companion would go there is a directory.
  vtkNew<vtkFloatArray> named;
  Name(named, {"a", "b"});
  ASSERT_EQ(::mkdir((data + ".names").c_str(), 0755), 0);
  // A directory cannot be replaced by the companion, and the caller learns this through the same
  // exception.
  EXPECT_THROW(NamesFile::Write(data, named), NamesFile::NotWrittenException);
  ::rmdir((data + ".names").c_str());

  // A device or a pipe has no companion, neither read nor written.
  const std::string pipe = dir.Path("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  NamesFile::Write(pipe, named);
  EXPECT_NE(::access((pipe + ".names").c_str(), F_OK), 0);
  NamesFile::Write("/dev/null", named);
  EXPECT_NE(::access("/dev/null.names", F_OK), 0);
  // Two lines for two components would fit, so the refusal below can only come from the data path
  // being a pipe.
  dir.Write("pipe.names", "x\ny\n");
  vtkNew<vtkFloatArray> read;
  read->SetNumberOfComponents(2);
  EXPECT_FALSE(NamesFile::Read(pipe, read));
  EXPECT_FALSE(read->HasAComponentName());
}
