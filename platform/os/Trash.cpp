/*
 * Moves a file or folder into a trash folder by renaming it, so the trash must be on the same file
 * system. The home trash is tried first when the devices match; if that does not apply or fails, a
 * per-user folder at the top of the item's own volume is used. Either way an info file recording
 * the origin and the deletion time is written before the item moves, and is removed again if the
 * move fails.
 */
#include "platform/os/Trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/os/Files.hpp"

namespace tlv::platform {

namespace {

// Relative or empty variables are ignored. An empty result makes MoveToTrash skip the home trash.
std::string homeTrash() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return std::string(data) + "/Trash";
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.local/share/Trash";
  return {};
}

// The item is examined with lstat because a rename moves a link itself, not its target, which may
// lie on another device.
bool sameDevice(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::lstat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

bool makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return Status(path).kind == FileKind::Directory;
  return false;
}

// Percent-encodes everything but unreserved characters and "/".
std::string escapePath(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127. A space becomes "%20" and
  // the UTF-8 bytes of "é" become "%C3%A9".
  for (const unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string deletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool moveInto(const std::string& trash, const std::string& full, const std::string& pathInInfo) {
  if (!makeFolder(trash) || !makeFolder(trash + "/files") || !makeFolder(trash + "/info")) return false;
  std::string name = full.substr(full.find_last_of('/') + 1);
  if (name.empty()) return false;
  const std::string body = "[Trash Info]\nPath=" + escapePath(pathInInfo) + "\nDeletionDate=" + deletionDate() + "\n";
  // Taken names get a counter: "a.txt", then "a.txt.2", "a.txt.3" and so on up to 9999. Only an
  // existing info file leads to another try; other errors end the attempt.
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
    const std::string info = trash + "/info/" + candidate + ".trashinfo";
    // The info file is made first and exclusively: it reserves the name.
    FileHandle h(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!h.valid()) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = WriteFully(h.get(), body.data(), static_cast<std::int64_t>(body.size())) ==
                         static_cast<std::int64_t>(body.size());
    // Closing comes before the rename and its result counts too, since a write error may surface
    // only then.
    const bool closed = h.reset();
    if (written && closed && ::rename(full.c_str(), (trash + "/files/" + candidate).c_str()) == 0) return true;
    ::unlink(info.c_str());
    return false;
  }
  return false;
}

} // namespace

bool MoveToTrash(const std::string& path) {
  const std::string full = AbsolutePath(path);
  struct stat st {};
  // lstat lets a link with a missing target be trashed as well.
  if (full.empty() || full == "/" || ::lstat(full.c_str(), &st) != 0) return false;
  std::string fullNoSlash = full;
  while (fullNoSlash.size() > 1 && fullNoSlash.back() == '/') fullNoSlash.pop_back();

  const std::string home = homeTrash();
  // The home trash may not exist yet: its mount point stands for it.
  if (!home.empty() && sameDevice(fullNoSlash, MountPoint(home))) {
    // Only the parent is prepared here; moveInto makes the trash folder itself with mode 0700.
    CreateDirectories(home.substr(0, home.find_last_of('/')));
    if (moveInto(home, fullNoSlash, fullNoSlash)) return true;
  }
  // Trash at the top of the file's own volume; its info paths are relative to that top.
  const std::string top = MountPoint(fullNoSlash);
  // A mount point itself cannot move.
  if (top.empty() || top.size() > fullNoSlash.size()) return false;
  const std::string trash = top + ".Trash-" + std::to_string(::getuid());
  // With top "/mnt/usb/" the item "/mnt/usb/docs/a.txt" is recorded as "docs/a.txt". The slash
  // that ends top separates it from both the trash name and this remainder.
  const std::string relative = fullNoSlash.substr(top.size());
  return moveInto(trash, fullNoSlash, relative);
}

} // namespace tlv::platform
