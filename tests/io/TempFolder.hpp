#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/TextConversion.hpp"
#include "io/FileSystem.hpp"

namespace tlv::test {

class TempFolder {
public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tlv-io-XXXXXX").string();
    if (::mkdtemp(pattern.data())) dir_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, ending with "/".
  String path() const { return FromUTF8(dir_ + "/"); }
  // A path inside the folder.
  String operator/(std::string_view name) const { return FromUTF8(dir_ + "/" + std::string(name)); }
  std::string native(std::string_view name = {}) const { return dir_ + "/" + std::string(name); }

  // Writes bytes to a file inside the folder and returns its path.
  String write(std::string_view name, std::string_view bytes) const {
    std::ofstream(native(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return *this / name;
  }
  std::string contents(std::string_view name) const {
    std::ifstream in(native(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  std::string dir_;
};

} // namespace tlv::test
