/*
 * Answers questions about paths and changes files and folders by way of the platform functions.
 * Most calls first sort out the empty path and "/", then resource paths, which are looked up in
 * the executable, and convert what remains to the system's UTF-8 form. Paths coming back from the
 * system mostly pass through normalizePath, so an existing folder ends with "/"; the functions
 * that split paths rely on that ending.
 */
#include "io/FileSystem.hpp"

#include <optional>
#include <string>

#include "core/TextConversion.hpp"
#include "platform/os/Files.hpp"
#include "platform/os/Resources.hpp"
#include "platform/os/Trash.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace {

// Working directory when the program started, kept as the system gave it.
const std::string initialDirectory = platform::CurrentDirectory();

// "/" alone is no usable path: treated like the empty path.
bool isEmptyPath(const FilePath& path) { return path.empty() || path == u"/"; }

// "/101" is built up as 1, 10, 101. At most five digits reach the loop, so the largest value,
// 99999, cannot overflow; numbers above 65535 are refused.
std::optional<uint32> resourceId(const FilePath& path) {
  if (!detail::isResourcePath(path)) return std::nullopt;
  uint32 id = 0;
  for (std::size_t i = 1; i < path.size(); ++i) id = id * 10 + static_cast<uint32>(path[i] - u'0');
  if (id > 65535) return std::nullopt;
  return id;
}

std::optional<int64> resourceSize(const FilePath& path) {
  const auto id = resourceId(path);
  if (!id) return std::nullopt;
  const auto data = platform::FindResource(*id);
  if (!data) return std::nullopt;
  return static_cast<int64>(data->size());
}

FilePath fromSystem(const std::string& path) { return FromUTF8(path); }

} // namespace

namespace detail {

// Judges the form alone: two to six characters are the "/" and one to five digits. Whether the
// resource exists is for IsResource to tell.
bool isResourcePath(const FilePath& path) {
  if (path.size() < 2 || path.size() > 6 || path[0] != u'/') return false;
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] < u'0' || path[i] > u'9') return false;
  }
  return true;
}

std::optional<std::string> systemPath(const FilePath& path) {
  String p = path.replaced(u'\\', u'/');
  // A NUL would silently cut the path short in the system call.
  if (p.find(u'\0') != String::npos) return std::nullopt;
  return ToUTF8(p);
}

String normalizePath(String path) {
  path = path.replaced(u'\\', u'/');
  // A path that already ends with "/" is returned without asking the system, whether or not the
  // folder exists.
  if (!path.empty() && path.back() == u'/') return path;
  const auto sys = systemPath(path);
  if (sys && platform::Status(*sys).kind == platform::FileKind::Directory) path.push_back(u'/');
  return path;
}

FilePath lowercaseFullPath(const FilePath& path) { return FileSystem::FullPath(path).lowercased(); }

int64 directorySize(const FilePath& path) {
  const auto sys = systemPath(path);
  return sys ? platform::DirectoryTotal(*sys) : 0;
}

} // namespace detail

namespace FileSystem {

bool IsResource(const FilePath& path) { return resourceSize(path).has_value(); }

bool Exists(const FilePath& path) {
  // A path of resource form is never looked up on disk, so a real file named "/123" is not seen
  // here.
  if (detail::isResourcePath(path)) return IsResource(path);
  if (isEmptyPath(path)) return false;
  const auto sys = detail::systemPath(path);
  if (!sys) return false;
  const auto kind = platform::Status(*sys).kind;
  return kind == platform::FileKind::File || kind == platform::FileKind::Directory;
}

bool IsDirectory(const FilePath& path) {
  if (isEmptyPath(path) || detail::isResourcePath(path)) return false;
  const auto sys = detail::systemPath(path);
  return sys && platform::Status(*sys).kind == platform::FileKind::Directory;
}

int64 FileSize(const FilePath& path) {
  if (detail::isResourcePath(path)) return resourceSize(path).value_or(0);
  const auto sys = detail::systemPath(path);
  if (isEmptyPath(path) || !sys) return 0;
  const auto status = platform::Status(*sys);
  // A folder gives 0 here; Size is the function that adds up its files.
  return status.kind == platform::FileKind::File ? status.size : 0;
}

int64 Size(const FilePath& path) {
  if (isEmptyPath(path)) return 0;
  if (detail::isResourcePath(path)) return resourceSize(path).value_or(0);
  const auto sys = detail::systemPath(path);
  if (!sys) return 0;
  // Everything other than a plain file goes on to the folder total, a missing path included.
  if (platform::Status(*sys).kind == platform::FileKind::File) return FileSize(path);
  return detail::directorySize(path);
}

FilePath FullPath(const FilePath& path) {
  if (isEmptyPath(path)) return {};
  // Must come before the conversion to an absolute path, so that the resource form reaches the
  // caller untouched.
  if (detail::isResourcePath(path)) return path;
  const auto sys = detail::systemPath(path);
  if (!sys) return {};
  const std::string full = platform::AbsolutePath(*sys);
  if (full.empty()) return {};
  // The "/" is added only if the folder exists now, so the same path can give a different result
  // once the folder is created.
  return detail::normalizePath(fromSystem(full));
}

FilePath ParentPath(const FilePath& path) {
  if (isEmptyPath(path) || detail::isResourcePath(path)) return {};
  FilePath full = FullPath(path);
  if (full.empty()) return {};
  // Dropping a folder's own "/" first makes the loop below remove its name: "/a/b/" becomes
  // "/a/b", then "/a/". If the full path is the root, nothing is left and the result is empty.
  if (full.back() == u'/') full.pop_back();
  while (!full.empty() && full.back() != u'/') full.pop_back();
  return full;
}

FilePath FileName(const FilePath& path) {
  if (detail::isResourcePath(path)) return path;
  const FilePath full = FullPath(path);
  if (full.empty()) return {};
  // For "/a/b/" last is 4 and the slash before it is at 2, so one character from position 3 is
  // taken: "b". The root has last 0, where last - 1 would wrap around, and gives an empty name.
  if (full.back() == u'/') {
    const std::size_t last = full.size() - 1;
    const std::size_t before = last == 0 ? String::npos : full.rfind(u'/', last - 1);
    const std::size_t start = before == String::npos ? 0 : before + 1;
    return FilePath(full.substr(start, last - start));
  }
  const std::size_t slash = full.rfind(u'/');
  return slash == String::npos ? full : FilePath(full.substr(slash + 1));
}

FilePath BaseName(const FilePath& path) {
  if (detail::isResourcePath(path)) return path;
  const FilePath name = FileName(path);
  // Only the last extension goes: "a.tar.gz" gives "a.tar". A name such as ".profile" gives an
  // empty result, and a folder "v1.2" gives "v1".
  const std::size_t dot = name.rfind(u'.');
  return dot == String::npos ? name : FilePath(name.substr(0, dot));
}

String Extension(const FilePath& path) {
  if (detail::isResourcePath(path)) return {};
  const std::size_t dot = path.rfind(u'.');
  if (dot == String::npos) return {};
  // The path is used as given, without FullPath, so both separators can occur. In "a.b/c" the dot
  // at 1 lies before the separator at 3 and belongs to the folder, so there is no extension.
  const std::size_t separator = path.find_last_of(u"/\\");
  if (separator != String::npos && separator > dot) return {};
  return String(path.substr(dot + 1)).lowercased();
}

bool CreateDirectories(const FilePath& path) {
  if (isEmptyPath(path)) {
    Logger::WriteMessage(LogLevel::Fail, 5, path);
    return false;
  }
  // Refused without a log message, unlike the empty path and a failed creation.
  if (detail::isResourcePath(path)) return false;
  const auto sys = detail::systemPath(path);
  if (!sys || !platform::CreateDirectories(*sys)) {
    Logger::WriteMessage(LogLevel::Fail, 8, path);
    return false;
  }
  return true;
}

bool CreateParentDirectories(const FilePath& path) {
  if (isEmptyPath(path) || detail::isResourcePath(path)) return false;
  // If no full path can be formed the parent is empty; Exists then says false and
  // CreateDirectories logs the failure.
  const FilePath parent = ParentPath(FullPath(path));
  if (Exists(parent)) return true;
  return CreateDirectories(parent);
}

bool Remove(const FilePath& path, bool allowUndo) {
  if (isEmptyPath(path) || detail::isResourcePath(path)) return false;
  const auto sys = detail::systemPath(path);
  if (!sys) return false;
  // The two ways differ in what is left: the trash keeps the content, RemoveAll does not.
  return allowUndo ? platform::MoveToTrash(*sys) : platform::RemoveAll(*sys);
}

FilePath TempDirectoryPath() {
  const std::string dir = platform::TempDirectory();
  return dir.empty() ? FilePath() : detail::normalizePath(fromSystem(dir));
}

FilePath UniqueFilePath() {
  // The file is really created, not just named, so the name stays taken until the caller removes
  // it.
  const std::string file = platform::CreateTempFile(platform::TempDirectory());
  return file.empty() ? FilePath() : detail::normalizePath(fromSystem(file));
}

FilePath ModulePath() {
  const std::string exe = platform::ExecutablePath();
  return exe.empty() ? FilePath() : detail::normalizePath(fromSystem(exe));
}

FilePath InitialPath() {
  // Uses the folder recorded during static initialisation, so later changes of the working
  // directory have no effect.
  return initialDirectory.empty() ? FilePath() : detail::normalizePath(fromSystem(initialDirectory));
}

FilePath VolumePath(const FilePath& path) {
  if (isEmptyPath(path) || detail::isResourcePath(path)) return {};
  const auto sys = detail::systemPath(path);
  if (!sys) return {};
  const std::string mount = platform::MountPoint(*sys);
  // Returned as the system names it; unlike the other paths no "/" is added at the end.
  return mount.empty() ? FilePath() : fromSystem(mount);
}

} // namespace FileSystem

} // namespace tlv
