#pragma once
// Whole-file reads and writes of bytes, for test setup and checks.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tlv::test {

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

} // namespace tlv::test
