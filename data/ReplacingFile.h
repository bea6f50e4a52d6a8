#ifndef SHOALMARK_DATA_REPLACINGFILE_H
#define SHOALMARK_DATA_REPLACINGFILE_H

#include <string>

#include <sys/types.h>

// Writes a file so that a failed save leaves the previous one as it was: the
// content goes to a temporary beside the target, renamed over it by Commit.
// A symbolic link stays a link (the file it names is replaced), a replaced
// file keeps its mode and a new one gets 0666 less the umask. Devices, pipes
// and a writable file in a directory that takes no new files are written in
// place. A directory or an existing file without write permission is refused.
// What Commit does not take is removed when the object goes.
class ReplacingFile
{
public:
  explicit ReplacingFile(const std::string& target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False when the target cannot be written; nothing was created then.
  bool IsOpen() const { return fd >= 0; }
  // Open for writing until Commit or Discard.
  int Descriptor() const { return fd; }
  // The file being written (the temporary, or the target when written in
  // place), for writers that open by name; they close before Commit.
  const std::string& Path() const { return path; }

  // Closes and puts the content in place; false when that failed (a
  // temporary is then removed).
  bool Commit();
  // Closes and removes the temporary; content written in place stays.
  void Discard();

private:
  void openInPlace(const std::string& name);

  int fd = -1;
  std::string path;
  std::string target;
  std::string temp;
  mode_t mode = 0;
};

#endif
