/*
 * Turns inotify records into a list of folder changes. Watches are added and removed by number on
 * one descriptor, and a read drains what is queued, passing each record through a translation step
 * that can yield several events or none. The caller has to call read repeatedly, as nothing here
 * waits or runs in the background.
 */
#include "platform/os/Watcher.hpp"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace tlv::platform {

namespace {

// IN_ONLYDIR makes adding a watch fail for anything but a folder. Overflow, unmount and ignored
// notices are missing here because the kernel reports them unasked.
constexpr std::uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// One system event can stand for several changes; they are listed in the order they happened.
void translate(const inotify_event& e, const std::string& name, std::vector<WatchEvent>& out) {
  // An overflow belongs to no single watch, so it is reported without a name and ends the
  // translation.
  if (e.mask & IN_Q_OVERFLOW) {
    out.push_back({-1, WatchChange::Overflow, false, {}});
    return;
  }
  const bool isFolder = (e.mask & IN_ISDIR) != 0;
  auto push = [&](WatchChange change) { out.push_back({e.wd, change, isFolder, name}); };
  if (e.mask & IN_CREATE) push(WatchChange::Created);
  if (e.mask & (IN_MODIFY | IN_ATTRIB)) push(WatchChange::Modified);
  // The two halves of a rename arrive as separate events, and the cookie that links them is not
  // passed on.
  if (e.mask & IN_MOVED_FROM) push(WatchChange::MovedFrom);
  if (e.mask & IN_MOVED_TO) push(WatchChange::MovedTo);
  if (e.mask & IN_DELETE) push(WatchChange::Deleted);
  if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) push(WatchChange::FolderGone);
  if (e.mask & IN_IGNORED) push(WatchChange::Ignored);
}

} // namespace

Watcher::Watcher() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

Watcher::~Watcher() {
  if (fd_ >= 0) ::close(fd_);
}

int Watcher::add(const std::string& folder) {
  if (fd_ < 0 || folder.empty()) return -1;
  return ::inotify_add_watch(fd_, folder.c_str(), WatchMask);
}

void Watcher::remove(int watch) {
  if (fd_ >= 0 && watch >= 0) ::inotify_rm_watch(fd_, watch);
}

std::vector<WatchEvent> Watcher::read() {
  std::vector<WatchEvent> events;
  if (fd_ < 0) return events;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    // A signal interrupting the read must not end the draining early.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break; // EAGAIN: nothing more is queued
    const auto size = static_cast<std::size_t>(got);
    for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
      inotify_event e;
      // The fixed header is copied out first, because its len field says how far the record
      // reaches.
      std::memcpy(&e, buffer + at, sizeof e);
      const std::size_t next = at + sizeof(inotify_event) + e.len;
      if (next > size) break;
      const char* name = buffer + at + sizeof(inotify_event);
      // len includes the null padding after the name, so the real length is measured. With a
      // 16-byte header and len 16, "a.txt" takes 5 characters and the next record starts 32 bytes
      // on. A len of 0 gives an empty name.
      translate(e, std::string(name, ::strnlen(name, e.len)), events);
      at = next;
    }
  }
  return events;
}

} // namespace tlv::platform
