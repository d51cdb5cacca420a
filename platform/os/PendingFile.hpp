#pragma once
// A whole-file save: the bytes go to a new file beside the target, which takes the target's
// place only once all of them reached the disk. A failed or abandoned save leaves the target
// as it was.
#include <string>

#include "platform/os/Files.hpp"

namespace tlv::platform {

enum class SaveError {
  None,
  NotRegular, // the target exists and is no regular file (a folder, device, FIFO, socket)
  Link,       // a symbolic link where none may be followed
  NotFolder,  // a folder on the way is missing or is something else
  Busy,       // another save or writer of this process holds the target
  Failed,     // the folder takes no new file, or the system refused otherwise
};

class PendingFile {
public:
  PendingFile() noexcept = default;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Discards what was not committed.
  ~PendingFile();

  // The target by path. A symbolic link is followed to the file it names, which is saved
  // (and made when missing); the link stays.
  static PendingFile Begin(const std::string& target, SaveError& error);
  // The target as a name in an open folder, following nothing: a link there is refused.
  static PendingFile BeginAt(int folder, const std::string& name, SaveError& error);

  bool valid() const noexcept { return file_.valid(); }
  // The new file, open for reading and writing.
  int fd() const noexcept { return file_.get(); }

  // Flushes the new file to the disk, gives it the target's mode and owner (or the mode the
  // umask gives a new file) and renames it over the target. False, with the target as it was
  // and the new file gone, when any step fails.
  bool commit();
  // Removes the new file; the target stays as it was.
  void discard() noexcept;

private:
  FileHandle folder_;
  FileHandle file_;
  FileHandle lock_; // the existing target, locked against writers of other processes
  std::string name_;
  std::string temp_;
  bool existed_ = false;
  unsigned mode_ = 0;
  unsigned owner_ = 0;
  unsigned group_ = 0;
  bool claimed_ = false;
};

// Opens the folder at path (links followed), for use with the calls above.
FileHandle OpenFolder(const std::string& path);
// Opens the folder `relative` ("a/b", "/" between the steps) below the open folder `base`,
// making the missing steps, without following any link: a step that is a link gives Link,
// one that is something else NotFolder. `reached` is the part of `relative` walked when the
// walk stopped (the step that failed included).
FileHandle OpenFolderBeneath(int base, const std::string& relative, SaveError& error, std::string& reached);

} // namespace tlv::platform
