#pragma once
// A folder of the fuzzer's own in the temporary folder, removed at exit, for the readers that
// take a path: the input is written to a file there and read back through the real file system.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tlv::fuzz {

class ScratchFolder {
public:
  static ScratchFolder& Get() {
    static ScratchFolder folder;
    return folder;
  }

  const std::string& path() const { return path_; }

  // The bytes in the file `name` of the folder (replaced); its path, empty when it cannot be written.
  std::string write(const std::string& name, const uint8_t* data, std::size_t size) const {
    const std::string file = path_ + "/" + name;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return {};
    const bool whole = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !whole) return {};
    return file;
  }

  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
  ScratchFolder() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "tlv-fuzz-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  std::string path_;
};

} // namespace tlv::fuzz
