/*
 * Builds and reads little-endian byte buffers, makes test pictures, and provides sinks and folders
 * that codec tests can use without stored sample files. A decoder test can assemble bytes with
 * Put16, Put32 and Append and wrap them with Source; an encoder test can collect output with
 * Written and check it with Get16 and Get32. Offsets count from the start of the buffer.
 */
#pragma once
// Byte helpers and sinks shared by the DDS, BMP, TGA, PPM, TIFF and GIF tests.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/TextConversion.hpp"
#include "image/Image.hpp"
#include "io/ByteArray.hpp"
#include "io/IWriter.hpp"
#include "io/MemoryWriter.hpp"

namespace tlv::test2 {

using Bytes = std::vector<uint8>;

// Grows the buffer with zeros when the field ends past it, so fields may be written in any order:
// writing at 6 into a 4-byte buffer makes it 8 bytes long.
inline void Put16(Bytes& b, std::size_t at, uint32 v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8(v);
  b[at + 1] = uint8(v >> 8);
}
inline void Put32(Bytes& b, std::size_t at, uint32 v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}
// Reads through at(), so an offset past the end throws instead of returning stray bytes.
inline uint32 Get16(const Bytes& b, std::size_t at) { return uint32(b.at(at) | b.at(at + 1) << 8); }
inline uint32 Get32(const Bytes& b, std::size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
inline void Append(Bytes& b, std::initializer_list<uint8> bytes) { b.insert(b.end(), bytes); }
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

inline Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline ByteArray Source(const Bytes& bytes) { return ByteArray(std::vector<Byte>(bytes.begin(), bytes.end())); }

// Runs an encoder into memory and returns what it wrote.
template <class Fn>
Bytes Written(Fn&& encode, bool* result = nullptr) {
  MemoryWriter writer;
  const bool ok = encode(writer);
  if (result) *result = ok;
  ByteArray bytes = writer.retrieve();
  // An encoder that wrote nothing gives an empty vector without touching the data pointer.
  if (bytes.size() == 0) return {};
  return Bytes(bytes.data(), bytes.data() + bytes.size());
}

// A sink that takes at most `capacity` bytes in all, like a full disk.
class FullWriter : public IWriter {
public:
  explicit FullWriter(std::size_t capacity) : m_capacity(capacity) {}
  bool isOpened() const override { return true; }
  int64 size() const override { return int64(m_taken); }
  int64 getPos() const override { return int64(m_taken); }
  bool setPos(int64 pos) override { return pos == int64(m_taken); }
  std::size_t write(const void*, std::size_t size) override {
    // Accepts part of a write: with capacity 100 and 90 taken, a 20-byte write returns 10 and
    // later ones return 0. The subtraction cannot wrap, as m_taken never exceeds m_capacity.
    const std::size_t n = std::min(size, m_capacity - m_taken);
    m_taken += n;
    return n;
  }
  using IWriter::write;

private:
  std::size_t m_capacity;
  std::size_t m_taken = 0;
};

// A picture whose every pixel differs: r, g from the position, b and a from a hash.
inline Image Varied(int32 width, int32 height, bool opaque = false) {
  Image image(width, height);
  for (int32 y = 0; y < height; ++y)
    for (int32 x = 0; x < width; ++x) {
      // The factors are unsigned so that large products wrap instead of overflowing.
      const uint32 h = uint32(x * 73856093u) ^ uint32(y * 19349663u);
      image[y][x] = Color(uint8(x * 37), uint8(y * 59), uint8(h >> 7), opaque ? 255 : uint8(h >> 15));
    }
  return image;
}

inline bool SameImage(const Image& a, const Image& b) {
  return a.width() == b.width() && a.height() == b.height() && a.numPixels() == b.numPixels() &&
         (a.numPixels() == 0 || std::memcmp(a.data(), b.data(), a.sizeBytes()) == 0);
}

// A private temporary folder, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tlv-codecs2-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so the pattern must be a writable string.
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  String file(const std::string& name) const { return FromUTF8((m_path / name).string()); }

private:
  std::filesystem::path m_path;
};

} // namespace tlv::test2
