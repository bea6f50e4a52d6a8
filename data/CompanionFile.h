#ifndef SHOALMARK_DATA_COMPANIONFILE_H
#define SHOALMARK_DATA_COMPANIONFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include <sys/types.h>

// A companion of a native data file ("<file>.names", "<file>.labels") names
// the data file it was saved with in its first line,
//   "#ShoalMark data <size in bytes> <CRC-32 of the data file, 8 hex digits>",
// so that a reader never pairs a data file with companions saved with
// another one: a save killed between the data and its companions, a save in
// place that could not replace a companion, a data file copied over without
// its companions. A companion without that line (written by hand or by an
// earlier version) is taken as it is; a save gives such a companion the
// line of the data file beside it before that file is replaced.
class CompanionFile
{
public:
  // A companion could not be written after its data file was. An old
  // companion was removed where possible; one that stays still names the
  // data file it was saved with, so that no reader takes it for the new one.
  class NotWrittenException
  {
  public:
    NotWrittenException(std::string path, int error, bool oldLeft)
        : file(std::move(path)), err(error), left(oldLeft)
    {
    }
    const std::string& Path() const { return file; }
    int Error() const { return err; } // errno, 0 when not known
    bool OldLeft() const { return left; }

  private:
    std::string file;
    int err;
    bool left;
  };

  // What a data file is: its size and the CRC-32 of its bytes.
  struct Identity
  {
    long long size = -1; // -1: unknown (not a regular file, unreadable)
    std::uint32_t crc = 0;
    bool Known() const { return size >= 0; }
    bool operator==(const Identity& o) const { return size == o.size && crc == o.crc; }
  };

  // The identity of a data file as it is on disk now.
  static Identity Of(const std::string& dataFile);

  // A data file about to be read: the file as it was before, so that its
  // identity, taken when a companion asks for it, is of the same file (not
  // of one that replaced it meanwhile), and is taken once for all companions.
  class Data
  {
  public:
    explicit Data(const std::string& path);
    const std::string& Path() const { return path; }
    // Unknown when the file is no regular file or was replaced since.
    const Identity& Get();

  private:
    std::string path;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    long long size = -1;
    long long modified = 0;
    bool taken = false;
    Identity identity;
  };

  // "#ShoalMark data 86123456 0a1b2c3d\n"
  static std::string TieLine(const Identity& data);

  // Finds the tie line of `content`: true and `data` set when there is one
  // (unknown when it does not parse); the rest starts at `body` (0 without one).
  static bool Untie(const std::string& content, Identity& data, std::size_t& body);

  // Whether a companion's content belongs to `data`: empty when it does
  // (or says nothing about it), else the fault ("it was saved with another
  // data file"). Its own text starts at `body`.
  static std::string Check(const std::string& content, Data& data, std::size_t& body);

  // The whole of a regular file of at most `maxBytes`, opened without
  // waiting on a pipe; `missing` when there is none. The fault in words
  // ("it is not a regular file"), empty when read.
  static std::string ReadBounded(const std::string& path, std::size_t maxBytes,
                                 std::string& content, bool& missing);

  // Writes the tie line of `data` and `body` to `path`, replacing an old
  // companion only once the new one is complete (in place with `inPlace`
  // where the folder takes no new files). False, with the errno in `error`,
  // when it could not; an old companion is then as it was.
  static bool Write(const std::string& path, const Identity& data, const std::string& body,
                    bool inPlace, int& error);

  // Removes a companion; true when none is left (a directory of that name
  // counts as none: it gives names to nothing).
  static bool Remove(const std::string& path);

  // Before `dataFile` is replaced: a companion without a tie line gets the
  // one of the data file beside it now (or, when that file is gone or the
  // line cannot be written, is removed), so that no companion on disk can
  // be taken for the new data. False, with the errno, when an untied one stays.
  static bool TieOld(const std::string& companion, const std::string& dataFile, bool inPlace,
                     int& error);
};

#endif
