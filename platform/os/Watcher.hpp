#pragma once
// Folder watcher over inotify: one non-blocking descriptor, one watch per folder.
#include <cstdint>
#include <string>
#include <vector>

namespace tlv::platform {

enum class WatchChange {
  Created,    // an entry appeared in the folder
  Deleted,    // an entry was removed
  Modified,   // an entry's content or attributes changed
  MovedFrom,  // an entry was renamed away
  MovedTo,    // an entry was renamed into the folder
  FolderGone, // the watched folder itself was removed, moved or unmounted
  Ignored,    // the system dropped the watch
  Overflow,   // events were lost: the queue overflowed (watch is -1)
};

struct WatchEvent {
  int watch = -1;
  WatchChange change = WatchChange::Modified;
  bool isFolder = false; // the entry named is a folder
  std::string name;      // the entry inside the watched folder; empty for the folder itself
};

class Watcher {
public:
  Watcher();
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  bool valid() const noexcept { return fd_ >= 0; }
  // Watches the entries of a folder and the folder itself. The same folder gives the
  // same watch again. -1 when it is no folder or cannot be watched.
  int add(const std::string& folder);
  void remove(int watch);
  // Every event queued so far, in order; never waits.
  std::vector<WatchEvent> read();

private:
  int fd_ = -1;
};

} // namespace tlv::platform
