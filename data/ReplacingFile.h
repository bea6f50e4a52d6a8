#ifndef SHOALMARK_DATA_REPLACINGFILE_H
#define SHOALMARK_DATA_REPLACINGFILE_H

#include <cstddef>
#include <string>

#include <sys/types.h>

// Writes a file so that a failed or interrupted save leaves the previous one
// as it was. The content goes to a temporary in the target's directory: an
// unnamed one (O_TMPFILE) where the file system has them, linked to a unique
// name and renamed over the target by Commit; elsewhere a hidden named one,
// ".shoalmark-save-XXXXXX", locked while in use. Such a temporary left by a
// killed save is removed by the next save into that directory once it is
// unlocked and a minute old. Commit syncs the file before the rename and the
// directory after it.
//
// What the target is decides how it is written:
// - a regular file is replaced; it keeps its mode (and owner, where allowed);
//   a new file gets 0666 less the umask;
// - a symbolic link stays a link: the file it names is replaced (a link to
//   nothing is replaced by the new file);
// - a pipe is written to as it is, if something reads from it (a pipe
//   without a reader is refused rather than waited on); so is a character
//   device such as /dev/null: neither becomes a regular file;
// - a directory, a block device, a socket and a file without write
//   permission are refused, and so is a missing directory;
// - a writable file in a directory that takes no new files (read-only for
//   the user, or out of inodes) can only be overwritten in place, which a
//   failure or kill half-way leaves corrupt: that is done only with
//   InPlace::Allow, otherwise NeedsInPlace() tells the caller to ask.
// What Commit does not take is removed when the object goes.
class ReplacingFile
{
public:
  enum class InPlace
  {
    Refuse,
    Allow
  };

  explicit ReplacingFile(const std::string& target, InPlace inPlace = InPlace::Refuse);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False when the target cannot be written; nothing was created then.
  bool IsOpen() const { return fd >= 0; }
  // Not open because only an in-place overwrite could save into the target.
  bool NeedsInPlace() const { return needsInPlace; }
  // Open for writing until Commit or Discard. Writers that write to it
  // themselves call Failed() when a write fails.
  int Descriptor() const { return fd; }

  // Writes all of the bytes; false once any write has failed.
  bool Write(const void* data, std::size_t size);
  void Failed(int error);

  // Syncs, closes and puts the content in place; false when anything failed
  // (a temporary is then removed and the target is as it was, unless
  // written in place).
  bool Commit();
  // Closes and removes the temporary; content written in place stays.
  void Discard();

  // The errno of the first failure, 0 if none.
  int Error() const { return error; }
  // Writes go straight into the regular target file (InPlace::Allow where
  // the folder takes no new files): a failure leaves it incomplete.
  bool WritesInPlace() const { return regularInPlace; }

private:
  void openInPlace(const std::string& name, int flags);
  bool openTemporary(const std::string& directory);
  bool fail(int err);

  int fd = -1;
  int error = 0;
  bool unnamed = false;
  bool needsInPlace = false;
  bool writeFailed = false;
  bool regularInPlace = false;
  std::string target;
  std::string directory;
  std::string temp;
  mode_t mode = 0;
  uid_t owner = uid_t(-1);
  gid_t group = gid_t(-1);
};

#endif
