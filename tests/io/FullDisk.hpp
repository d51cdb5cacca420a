#pragma once
// Disks that take no more bytes: the file-size limit, which every process can set, and a real
// tmpfs filled to the last page, which only root can mount.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/TextConversion.hpp"
#include "io/FileSystem.hpp"

namespace tlv::test {

// A full disk, as the file-size limit gives it: every write to a file fails (EFBIG) while the
// limit stands. (A device such as /dev/full is no file: the writer refuses it.)
class FullDisk {
public:
  FullDisk() {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit none = previous_;
    none.rlim_cur = 0;
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

private:
  rlimit previous_{};
  void (*previousSignal_)(int) = nullptr;
};

// A folder whose disk takes no more bytes once `fill` is called: either a temporary folder
// under the file-size limit (any process), or a 256 KiB tmpfs of its own filled to the last
// page (root only: the mount lives in a mount namespace of the calling thread, so nothing else
// sees it, and it goes with the process at the latest).
class FullFolder {
public:
  enum class Kind { SizeLimit, Tmpfs };

  explicit FullFolder(Kind kind) : kind_(kind) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tlv-full-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    dir_ = pattern;
    if (kind == Kind::Tmpfs &&
        (!privateMounts() || ::mount("tlv-full", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)) {
      ::rmdir(dir_.c_str());
      dir_.clear();
    }
  }
  ~FullFolder() {
    limit_.reset();
    if (dir_.empty()) return;
    if (kind_ == Kind::Tmpfs) ::umount2(dir_.c_str(), MNT_DETACH);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FullFolder(const FullFolder&) = delete;
  FullFolder& operator=(const FullFolder&) = delete;

  // False where the folder cannot be made (a tmpfs without root).
  bool ready() const { return !dir_.empty(); }
  const char* what() const { return kind_ == Kind::Tmpfs ? "a full tmpfs" : "the file-size limit"; }

  String operator/(std::string_view name) const { return FromUTF8(native(name)); }
  std::string native(std::string_view name = {}) const { return dir_ + "/" + std::string(name); }
  void write(std::string_view name, std::string_view bytes) const {
    std::ofstream(native(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string contents(std::string_view name) const {
    std::ifstream in(native(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names in the folder, sorted, without the tmpfs's filler.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename() != Filler) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // From now on no write adds a byte: the limit stands until the folder goes, or a filler file
  // takes every free page.
  void fill() {
    if (kind_ == Kind::SizeLimit) {
      limit_.emplace();
      return;
    }
    const int fd = ::open(native(Filler).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string page(4096, 'f');
    while (fd >= 0 && ::write(fd, page.data(), page.size()) > 0) {}
    if (fd >= 0) ::close(fd);
  }

private:
  static constexpr const char* Filler = ".filler";

  static bool privateMounts() {
    thread_local const bool done =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return done;
  }

  Kind kind_;
  std::string dir_;
  std::optional<FullDisk> limit_;
};

// Runs `check` on a fresh full folder of each kind this process can make.
template <class Check>
void ForEachFullFolder(Check check) {
  for (const FullFolder::Kind kind : {FullFolder::Kind::SizeLimit, FullFolder::Kind::Tmpfs}) {
    FullFolder disk(kind);
    if (!disk.ready()) continue;
    SCOPED_TRACE(disk.what());
    check(disk);
  }
}

} // namespace tlv::test
