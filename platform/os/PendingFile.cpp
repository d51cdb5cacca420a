/*
 * Saves a file by filling a temporary file in the target's folder and renaming it over the target.
 * Begin resolves links and passes folder and name to BeginAt, which checks and locks an existing
 * target, claims the name within this process and creates the temporary file. The caller writes
 * through fd() and then calls commit. Commit, the destructor and move assignment all end in or
 * start with discard, which deletes a file not yet renamed and gives up the claim.
 * OpenFolderBeneath yields a folder whose descriptor BeginAt can take.
 */
#include "platform/os/PendingFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "platform/os/Entropy.hpp"

namespace tlv::platform {

namespace {

constexpr int MaxLinkHops = 40;
constexpr int TempAttempts = 100;

// The targets this process is saving, by folder and name: a second save of one is refused.
using TargetKey = std::tuple<dev_t, ino_t, std::string>;
std::mutex targetsMutex;
// Call with targetsMutex held, as claim and release do, and keep it for as long as the set is
// used.
std::set<TargetKey>& targets() {
  static std::set<TargetKey> set;
  return set;
}

bool claim(const TargetKey& key) {
  std::lock_guard lock(targetsMutex);
  return targets().insert(key).second;
}

void release(const TargetKey& key) {
  std::lock_guard lock(targetsMutex);
  targets().erase(key);
}

// Device and inode identify the folder, so two different paths to one folder give the same key.
std::optional<TargetKey> keyOf(int folder, const std::string& name) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return std::nullopt;
  return TargetKey{st.st_dev, st.st_ino, name};
}

// "tmp" and six letters or digits.
std::string tempName() {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  try {
    FillRandomBytes(bytes, sizeof bytes);
  } catch (...) {
    // When the random source fails, clock, process id and a counter are mixed, and the low 48 bits
    // fill the six bytes. A name that is already taken is caught by O_EXCL in BeginAt.
    static std::atomic<unsigned> counter{0};
    const auto mix = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (static_cast<unsigned long long>(::getpid()) << 20) ^ counter.fetch_add(1);
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(mix >> (8 * i));
  }
  std::string name = "tmp";
  // sizeof counts the closing zero, so the divisor is 62; a byte of 200 gives 200 % 62 = 14, the
  // letter O.
  for (const unsigned char b : bytes) name += alphabet[b % (sizeof alphabet - 1)];
  return name;
}

bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The path with every symbolic link of its last step followed; empty on failure.
std::string followLinks(std::string path, SaveError& error) {
  // Up to 40 links are followed, and the pass after the last one must find something that is no
  // link. A ring of links therefore ends in Failed.
  for (int hop = 0; hop <= MaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      // Nothing there yet is a valid answer: the save will create this file.
      if (errno == ENOENT) return path;
      error = errno == ENOTDIR ? SaveError::NotFolder : SaveError::Failed;
      return {};
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (n <= 0) {
      error = SaveError::Failed;
      return {};
    }
    const std::string link(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = path.find_last_of('/');
    // A relative link names a path from the link's own folder.
    path = link.front() == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  error = SaveError::Failed;
  return {};
}

// Only a privileged process may give a file away; the group alone may still be kept. A file
// that keeps neither is still saved, as this user's.
bool keepOwner(int fd, uid_t owner, gid_t group) {
  // An owner of -1 leaves the user id unchanged, so the second call sets just the group.
  return ::fchown(fd, owner, group) == 0 || ::fchown(fd, static_cast<uid_t>(-1), group) == 0;
}

} // namespace

PendingFile::PendingFile(PendingFile&& other) noexcept { *this = std::move(other); }

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    // This object's own unfinished save goes first, or its temporary file and claim would be left
    // behind.
    discard();
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    lock_ = std::move(other.lock_);
    name_ = std::move(other.name_);
    temp_ = std::move(other.temp_);
    existed_ = other.existed_;
    mode_ = other.mode_;
    owner_ = other.owner_;
    group_ = other.group_;
    claimed_ = other.claimed_;
    // The source must forget the temporary file and the claim, or its destructor would delete the
    // file and release the target while this object still saves it.
    other.temp_.clear();
    other.claimed_ = false;
  }
  return *this;
}

PendingFile::~PendingFile() { discard(); }

PendingFile PendingFile::Begin(const std::string& target, SaveError& error) {
  error = SaveError::Failed;
  if (target.empty()) return {};
  const std::string path = followLinks(target, error);
  if (path.empty()) return {};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = SaveError::NotRegular;
    return {};
  }
  const auto slash = path.find_last_of('/');
  // "a.txt" gives folder "." and "/a.txt" gives "/", where cutting at the slash would leave an
  // empty folder; "/x/a.txt" gives "/x".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const FileHandle dir = OpenFolder(folder);
  if (!dir.valid()) {
    error = SaveError::NotFolder;
    return {};
  }
  // dir closes on return; BeginAt keeps its own duplicate of the descriptor.
  return BeginAt(dir.get(), name, error);
}

PendingFile PendingFile::BeginAt(int folder, const std::string& name, SaveError& error) {
  error = SaveError::Failed;
  // A name with a slash could lead out of the folder, so just a single plain step is accepted.
  if (folder < 0 || !plainName(name)) return {};
  PendingFile pending;
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      error = SaveError::Link;
      return {};
    }
    if (!S_ISREG(st.st_mode)) {
      error = SaveError::NotRegular;
      return {};
    }
    // A file this user may not write stays as it is, as an open for writing would refuse it.
    if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) return {};
    pending.existed_ = true;
    pending.mode_ = st.st_mode & 07777;
    pending.owner_ = st.st_uid;
    pending.group_ = st.st_gid;
    // Writers of other processes (and appending writers of this one) lock the file they write.
    pending.lock_ = FileHandle(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // A lock held elsewhere refuses the save; any other failure to lock lets it go on, as in
    // OpenForWriting.
    if (pending.lock_.valid() && ::flock(pending.lock_.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      error = SaveError::Busy;
      return {};
    }
  } else if (errno != ENOENT) {
    return {};
  }

  pending.folder_ = FileHandle(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!pending.folder_.valid()) return {};
  const auto key = keyOf(pending.folder_.get(), name);
  if (!key) return {};
  // The claim also covers a target that does not exist yet and so has no file to lock.
  if (!claim(*key)) {
    error = SaveError::Busy;
    return {};
  }
  // Set only after the claim succeeded: the returns above run discard too, and it must not release
  // a claim that another save holds.
  pending.claimed_ = true;
  pending.name_ = name;

  // The new file is never readable by more users than the target: the kernel applies the
  // umask to the target's permission bits (0666 for a new file), and commit sets them exactly.
  const mode_t createMode = pending.existed_ ? (pending.mode_ & 0777) : 0666;
  for (int attempt = 0; attempt < TempAttempts; ++attempt) {
    std::string temp = tempName();
    const int fd =
        ::openat(pending.folder_.get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    if (fd >= 0) {
      pending.file_ = FileHandle(fd);
      pending.temp_ = std::move(temp);
      error = SaveError::None;
      return pending;
    }
    // Only a name already in use is worth another try; other errors would come back with each new
    // name.
    if (errno != EEXIST) break;
  }
  return {};
}

bool PendingFile::commit() {
  // Also the answer to a second commit, since the first one closed the file.
  if (!file_.valid()) return false;
  const int fd = file_.get();
  // The bytes must be on the disk before the rename, or a crash could leave the target's name on
  // an incomplete file.
  bool ok = ::fsync(fd) == 0;
  if (ok && existed_) {
    struct stat st {};
    // Runs before fchmod because a change of owner may clear the set-user-ID and set-group-ID
    // bits. Its result is not part of ok.
    if (::fstat(fd, &st) == 0 && (st.st_uid != owner_ || st.st_gid != group_)) keepOwner(fd, owner_, group_);
    ok = ::fchmod(fd, static_cast<mode_t>(mode_)) == 0;
  }
  // reset stands on the left so that the file is closed even when an earlier step failed; an error
  // on closing fails the save.
  ok = file_.reset() && ok;
  // What took the target's place meanwhile is no file to replace.
  struct stat st {};
  if (ok && ::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) ok = false;
  if (ok) ok = ::renameat(folder_.get(), temp_.c_str(), folder_.get(), name_.c_str()) == 0;
  if (ok) {
    // After the rename the old temporary name is free for others, so discard must not unlink it.
    temp_.clear();
    // The rename itself reaches the disk with the folder.
    ::fsync(folder_.get());
  }
  discard();
  return ok;
}

// Works on an empty or already discarded object as well. The order matters: unlinkat and keyOf
// need folder_ open and keyOf needs name_, so both are dropped after the claim is released.
void PendingFile::discard() noexcept {
  file_.reset();
  if (!temp_.empty() && folder_.valid()) ::unlinkat(folder_.get(), temp_.c_str(), 0);
  temp_.clear();
  if (claimed_) {
    if (const auto key = keyOf(folder_.get(), name_)) release(*key);
    claimed_ = false;
  }
  lock_.reset();
  folder_.reset();
  name_.clear();
  existed_ = false;
}

FileHandle OpenFolder(const std::string& path) {
  return FileHandle(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Walks one step at a time, each opened relative to the folder before it. An empty `relative`
// gives a duplicate of base, and a leading "/" is just an empty step, so the walk stays below
// base. Folders made before a failing step are not removed.
FileHandle OpenFolderBeneath(int base, const std::string& relative, SaveError& error, std::string& reached) {
  error = SaveError::Failed;
  reached.clear();
  FileHandle current(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  if (!current.valid()) return {};
  std::size_t begin = 0;
  while (begin <= relative.size()) {
    auto end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    const std::string step = relative.substr(begin, end - begin);
    begin = end + 1;
    if (step.empty() || step == ".") continue;
    // Empty and "." steps are left out, so "a//./b" is reported as "a/b".
    reached += reached.empty() ? step : "/" + step;
    // O_NOFOLLOW does not stop "..", which could climb above base.
    if (step == "..") {
      error = SaveError::NotFolder;
      return {};
    }
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(current.get(), step.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
      // EEXIST means that someone else made the step in between; the second open then decides
      // whether it is usable.
      if (::mkdirat(current.get(), step.c_str(), 0777) != 0 && errno != EEXIST) return {};
      fd = ::openat(current.get(), step.c_str(), flags);
    }
    if (fd < 0) {
      struct stat st {};
      // Finds the reason for the failed open. A real folder that would not open, for lack of
      // permission for example, stays Failed.
      if (::fstatat(current.get(), step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        error = S_ISLNK(st.st_mode) ? SaveError::Link : S_ISDIR(st.st_mode) ? SaveError::Failed : SaveError::NotFolder;
      return {};
    }
    // The assignment closes the parent, so the walk holds no more than two descriptors however
    // deep it goes.
    current = FileHandle(fd);
  }
  error = SaveError::None;
  return current;
}

} // namespace tlv::platform
