/*
 * Runs igzstream, ogzstream and gzstreambuf on files in a scratch directory and compares the bytes
 * with what the gzip and gunzip programs make of them, so both must be on the path. Bytes()
 * derives the content from its length, so the traced size is enough to reproduce a case. Many
 * sizes sit at or next to 299 and 302 and their multiples, to catch bytes lost or doubled at a
 * buffer's edge. Wherever a written file is read back, its output stream has been closed or
 * destroyed first, because data may stay buffered until then.
 */
#include "data/gzstream.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>


namespace
{
class GzStreamTest : public ::testing::Test
{
protected:
  std::string Path(const std::string& name) const { return scratch.Path(name); }
  void WriteRaw(const std::string& path, const std::string& bytes) const
  {
    // Binary mode and an explicit length keep zeros and line ends as they are. The file closes on
    // return, so a command run next sees all of it.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string ReadRaw(const std::string& path) { return ScratchDir::Read(path); }
  // Gives the raw status of std::system(), where 0 means success. Callers put paths in single
  // quotes for the shell.
  static int Run(const std::string& command) { return std::system(command.c_str()); }

  // Every byte value, zeros included, in an order that does not repeat every 299 bytes.
  static std::string Bytes(std::size_t n)
  {
    std::mt19937 gen(static_cast<unsigned>(n));
    std::string s(n, '\0');
    for (auto& c : s)
    {
      c = static_cast<char>(gen() & 0xff);
    }
    return s;
  }

  static std::string ReadAll(igzstream& in)
  {
    // Stream buffer iterators skip no whitespace and start at the current position, so after
    // earlier reads this returns just the rest.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  ScratchDir scratch{ "shoalmark-gz" };
};

TEST_F(GzStreamTest, ReadsWhatGzipCompressedByteForByte)
{
  for (std::size_t size : { 0u, 1u, 298u, 299u, 300u, 598u, 2990u, 3001u, 100000u })
  {
    SCOPED_TRACE(size);
    const std::string raw = Path("raw" + std::to_string(size));
    const std::string content = Bytes(size);
    WriteRaw(raw, content);
    ASSERT_EQ(Run("gzip -c '" + raw + "' > '" + raw + ".gz'"), 0);

    igzstream byChar((raw + ".gz").c_str());
    ASSERT_TRUE(byChar.good());
    std::string got;
    // `c` is an int so that the byte 0xff stays distinct from EOF.
    for (int c; (c = byChar.get()) != EOF;)
    {
      got.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(got, content);

    igzstream bulk((raw + ".gz").c_str());
    // Ten bytes too many make the read run into the end of the file; gcount() then tells how many
    // really came, 0 for the empty file.
    std::vector<char> block(content.size() + 10);
    bulk.read(block.data(), static_cast<std::streamsize>(block.size()));
    EXPECT_EQ(std::string(block.data(), static_cast<std::size_t>(bulk.gcount())), content);

    // zlib hands an uncompressed file through unchanged.
    igzstream plain(raw.c_str());
    EXPECT_EQ(ReadAll(plain), content);
  }
}

TEST_F(GzStreamTest, WritesWhatGunzipAccepts)
{
  for (std::size_t size : { 1u, 301u, 302u, 303u, 604u, 100000u })
  {
    SCOPED_TRACE(size);
    const std::string file = Path("out" + std::to_string(size) + ".gz");
    const std::string content = Bytes(size);
    {
      ogzstream out(file.c_str());
      ASSERT_TRUE(out.good());
      // Half through the character path, half in one block.
      for (std::size_t i = 0; i < size / 2; ++i)
      {
        out.put(content[i]);
      }
      // For size 301, 150 characters went through put() and 151 follow here, so the block must
      // land behind what is already buffered. For size 1 everything goes through write().
      out.write(content.data() + size / 2, static_cast<std::streamsize>(size - size / 2));
      // Closed by hand, because a failure in the destructor could not be seen through good().
      out.close();
      EXPECT_TRUE(out.good());
    }
    // The test option makes gunzip verify the stored checksum and length; the next command checks
    // the content itself.
    EXPECT_EQ(Run("gunzip -t '" + file + "'"), 0);
    ASSERT_EQ(Run("gunzip -c '" + file + "' > '" + file + ".raw'"), 0);
    EXPECT_EQ(ReadRaw(file + ".raw"), content);
  }
}

TEST_F(GzStreamTest, DestroyingAnOutputStreamFlushesAndCloses)
{
  const std::string file = Path("scoped.gz");
  {
    // No close() here: leaving the block is what has to write the text out.
    ogzstream out(file.c_str());
    out << "left in the buffer";
  }
  ASSERT_EQ(Run("gunzip -c '" + file + "' > '" + file + ".raw'"), 0);
  EXPECT_EQ(ReadRaw(file + ".raw"), "left in the buffer");
}

TEST_F(GzStreamTest, OutputClosedWithoutWritesIsAnEmptyGzipFile)
{
  const std::string file = Path("empty.gz");
  ogzstream out(file.c_str());
  out.close();
  EXPECT_TRUE(out.good());
  EXPECT_FALSE(out.rdbuf()->is_open());
  // 1f 8b are the two bytes that open every gzip file, so even without writes a header must be
  // there.
  EXPECT_EQ(ReadRaw(file).substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(Run("gunzip -t '" + file + "'"), 0);
  ASSERT_EQ(Run("gunzip -c '" + file + "' > '" + file + ".raw'"), 0);
  EXPECT_EQ(ReadRaw(file + ".raw"), "");
}

TEST_F(GzStreamTest, FourCharactersGoBackAfterARefillAndNoFifth)
{
  const std::string file = Path("putback.gz");
  const std::string content = Bytes(700);
  {
    ogzstream out(file.c_str());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  igzstream in(file.c_str());
  std::vector<char> first(299);
  in.read(first.data(), 299);
  ASSERT_EQ(in.gcount(), 299);
  // peek() makes the buffer refill without consuming.
  ASSERT_EQ(in.peek(), static_cast<unsigned char>(content[299]));
  for (int back = 1; back <= 4; ++back)
  {
    ASSERT_TRUE(in.unget()) << back;
    // peek() returns the byte as a non-negative int, so the expected char is cast to unsigned
    // first; a negative char would not match. The steps go from content[298] down to content[295].
    EXPECT_EQ(in.peek(), static_cast<unsigned char>(content[299 - back])) << back;
  }
  EXPECT_FALSE(in.unget());
  EXPECT_TRUE(in.bad());
}

TEST_F(GzStreamTest, PutBackAfterAShortRefillKeepsTheLastCharacters)
{
  // The second refill gets only 3 bytes, so the kept characters overlap their new place.
  const std::string file = Path("short.gz");
  const std::string content = Bytes(299 + 3 + 299);
  {
    ogzstream out(file.c_str());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  igzstream in(file.c_str());
  std::string got(302, '\0');
  in.read(&got[0], 302);
  ASSERT_EQ(got, content.substr(0, 302));
  // Four steps back from 302 lead to 298, the last byte of the first 299, with 299 to 301 after
  // it. The kept characters therefore come from two refills.
  for (int back = 1; back <= 4; ++back)
  {
    ASSERT_TRUE(in.unget());
  }
  std::string again(4, '\0');
  in.read(&again[0], 4);
  EXPECT_EQ(again, content.substr(298, 4));
  // The remaining 299 bytes must follow with none lost or repeated.
  EXPECT_EQ(ReadAll(in), content.substr(302));
}

TEST_F(GzStreamTest, PutBackAtTheEndOfTheFileGivesTheLastCharacters)
{
  // The read that finds the end must leave the last characters where put-back finds them.
  for (std::size_t size : { 2u, 10u, 299u, 300u, 301u, 302u, 303u, 598u, 600u })
  {
    SCOPED_TRACE(size);
    const std::string file = Path("end.gz");
    const std::string content = Bytes(size);
    {
      ogzstream out(file.c_str());
      out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    igzstream in(file.c_str());
    // Works on the buffer directly, because a stream that has read past its end has failbit set
    // and its unget() would fail.
    std::streambuf* buf = in.rdbuf();
    std::string got;
    for (int c; (c = buf->sbumpc()) != std::char_traits<char>::eof();)
    {
      got += static_cast<char>(c);
    }
    ASSERT_EQ(got, content);
    EXPECT_EQ(buf->sgetc(), std::char_traits<char>::eof());
    // A file of 2 bytes can give back only 2.
    const std::size_t back = std::min<std::size_t>(4, size);
    for (std::size_t k = 1; k <= back; ++k)
    {
      EXPECT_EQ(buf->sungetc(), static_cast<unsigned char>(content[size - k])) << k;
    }
    std::string again;
    for (int c; (c = buf->sbumpc()) != std::char_traits<char>::eof();)
    {
      again += static_cast<char>(c);
    }
    // For size 300 this is content[296] to content[299], followed by the end of the file again.
    EXPECT_EQ(again, content.substr(size - back));
  }
}

TEST_F(GzStreamTest, RefusedModesAndMissingFilesLeaveTheStreamBad)
{
  const std::string file = Path("exists.gz");
  {
    // The file exists and is valid, so a failure below can come only from the mode.
    ogzstream out(file.c_str());
    out << "x";
  }
  struct Case
  {
    const char* what;
    std::ios_base::openmode mode;
  } cases[] = {
    { "input and output", std::ios_base::in | std::ios_base::out },
    { "append", std::ios_base::out | std::ios_base::app },
    { "at end", std::ios_base::in | std::ios_base::ate },
    { "neither input nor output", std::ios_base::binary },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    igzstream in(file.c_str(), c.mode);
    EXPECT_TRUE(in.bad());
    EXPECT_FALSE(in.rdbuf()->is_open());
    gzstreambuf buf;
    // The same mode tried on a bare buffer, which reports refusal by a null pointer where the
    // stream sets badbit.
    EXPECT_EQ(buf.open(file.c_str(), c.mode), nullptr);
  }
  EXPECT_EQ(ReadRaw(file).empty(), false) << "a refused open must not truncate the file";

  igzstream missing(Path("missing.gz").c_str());
  EXPECT_TRUE(missing.bad());
  EXPECT_TRUE(missing.fail());
  ogzstream nowhere(Path("no/such/dir.gz").c_str());
  EXPECT_TRUE(nowhere.bad());
}

TEST_F(GzStreamTest, BufferOpensOnceAndClosesOnce)
{
  const std::string a = Path("a.gz");
  const std::string b = Path("b.gz");
  {
    // The files differ from their first byte, so one character tells which of them is being read.
    ogzstream out(a.c_str());
    out << std::string(400, 'a');
    ogzstream other(b.c_str());
    other << "bbb";
  }
  gzstreambuf buf;
  EXPECT_EQ(buf.close(), nullptr);
  ASSERT_EQ(buf.open(a.c_str(), std::ios_base::in), &buf);
  // A second open is refused and must leave the first file in use, which the next read confirms.
  EXPECT_EQ(buf.open(b.c_str(), std::ios_base::in), nullptr);
  EXPECT_EQ(buf.sgetc(), 'a');
  EXPECT_EQ(buf.close(), &buf);
  EXPECT_EQ(buf.close(), nullptr);

  // A stream that reopens reads the new file from its start, nothing left over.
  igzstream in(a.c_str());
  // One character taken leaves the other 399 unread; any that survived the reopening would show up
  // before "bbb".
  EXPECT_EQ(in.get(), 'a');
  in.close();
  EXPECT_TRUE(in.good()) << "closing an open stream succeeds";
  in.open(b.c_str());
  EXPECT_EQ(ReadAll(in), "bbb");
}

TEST_F(GzStreamTest, ReadingAnOutputBufferGivesEndOfFile)
{
  ogzstream out(Path("w.gz").c_str());
  EXPECT_EQ(out.rdbuf()->sgetc(), EOF);
  igzstream unopened;
  // A failed get() sets eofbit and failbit but not badbit, which is why bad() is tested below and
  // not good().
  EXPECT_EQ(unopened.get(), EOF);
  unopened.close();
  EXPECT_FALSE(unopened.bad()) << "closing a stream that is not open is no failure";
}

TEST_F(GzStreamTest, AFailedCloseLeavesTheStreamBad)
{
  // /dev/full accepts the open but no byte of the compressed output.
  ogzstream out("/dev/full");
  ASSERT_TRUE(out.good());
  // A run of equal characters compresses to a few bytes, so the device's refusal may not surface
  // until close() flushes them.
  out << std::string(1000, 'z');
  out.close();
  EXPECT_TRUE(out.bad());
}
}
