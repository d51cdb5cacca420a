/*
 * Stores captured scenes as one flat binary file and loads them back, with a hash for comparing
 * pictures. WriteCapture and ReadCapture walk the same nested order of fields, with a count before
 * each run of elements, so a change to one needs the same change in the other. Neither checks each
 * step: the stream remembers a failure, and one test at the end decides.
 */
#include "bench/game/SceneCapture.hpp"

#include <algorithm>
#include <fstream>
#include <type_traits>

namespace scenes {

namespace {

// Eight characters with no terminating null, so value(Magic) writes exactly the eight bytes
// ReadCapture compares.
constexpr char Magic[8] = {'T', 'L', 'V', 'S', 'C', 'N', '0', '1'};

// array() copies these structs as raw bytes, so their layout is the file's layout.
static_assert(sizeof(CapturedVertex) == 20 && sizeof(CapturedDraw) == 20); // no padding

class Writer {
public:
  explicit Writer(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}

  // Writes the bytes as they lie in memory, so the reader must share the type's size and byte
  // order.
  template <class T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.write(reinterpret_cast<const char*>(&v), sizeof v);
  }
  // A 64-bit count, then the elements in one block: three uint32_t indices take 8 + 12 = 20 bytes.
  template <class T>
  void array(const std::vector<T>& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    value(static_cast<uint64_t>(v.size()));
    out_.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
  }
  void text(const std::string& s) { array(std::vector<char>(s.begin(), s.end())); }
  // Flushes first, since buffered bytes may fail only when they reach the file.
  bool good() {
    out_.flush();
    return out_.good();
  }

private:
  std::ofstream out_;
};

class Reader {
public:
  explicit Reader(const std::string& path) : in_(path, std::ios::binary) {}

  template <class T>
  T value() {
    static_assert(std::is_trivially_copyable_v<T>);
    // Zeroed first: once the stream has failed, read() stores nothing and the caller gets zero.
    T v{};
    in_.read(reinterpret_cast<char*>(&v), sizeof v);
    return v;
  }
  template <class T>
  std::vector<T> array() {
    // The limit is 2^30 bytes divided by the element size, 268435456 for uint32_t, so comparing n
    // cannot overflow as n * sizeof(T) could.
    const auto n = value<uint64_t>();
    // No count past what a 800 x 600 scene can hold: a cut or foreign file stops here.
    if (!in_ || n > (uint64_t{1} << 30) / sizeof(T)) {
      // Marks the stream failed, so later reads give zeros and good() reports it.
      in_.setstate(std::ios::failbit);
      return {};
    }
    std::vector<T> v(static_cast<size_t>(n));
    in_.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n * sizeof(T)));
    return v;
  }
  std::string text() {
    const std::vector<char> c = array<char>();
    return {c.begin(), c.end()};
  }
  bool good() const { return in_.good(); }

private:
  std::ifstream in_;
};

} // namespace

uint64_t PictureHash(const std::vector<uint8_t>& rgb) {
  uint64_t h = 0xcbf29ce484222325u;
  // The product wraps at 64 bits by design; an empty picture gives the start value.
  for (const uint8_t b : rgb) h = (h ^ b) * 0x100000001b3u;
  return h;
}

bool WriteCapture(const std::string& path, const std::vector<CapturedScene>& scenes) {
  Writer w(path);
  w.value(Magic);
  w.value(static_cast<uint64_t>(scenes.size()));
  for (const CapturedScene& s : scenes) {
    w.text(s.name);
    w.value(s.width);
    w.value(s.height);
    w.value(s.background);
    w.value(static_cast<uint64_t>(s.textures.size()));
    for (const CapturedTexture& t : s.textures) {
      w.value(t.width);
      w.value(t.height);
      w.value(t.alphaOnly);
      w.value(static_cast<uint64_t>(t.levels.size()));
      for (const auto& level : t.levels) w.array(level);
    }
    w.value(static_cast<uint64_t>(s.frames.size()));
    for (const CapturedFrame& f : s.frames) {
      w.array(f.vertices);
      w.array(f.indices);
      w.array(f.draws);
      w.value(f.pictureHash);
    }
    w.array(s.firstPicture);
  }
  return w.good();
}

std::vector<CapturedScene> ReadCapture(const std::string& path, std::string& error) {
  Reader r(path);
  const auto magic = r.value<std::array<char, 8>>();
  if (!r.good() || !std::equal(magic.begin(), magic.end(), Magic)) {
    error = path + ": no scene capture";
    return {};
  }
  // Capped before allocating, so a damaged count cannot demand a huge vector; the counts below are
  // capped likewise.
  std::vector<CapturedScene> scenes(static_cast<size_t>(std::min<uint64_t>(r.value<uint64_t>(), 16)));
  for (CapturedScene& s : scenes) {
    s.name = r.text();
    s.width = r.value<int>();
    s.height = r.value<int>();
    s.background = r.value<std::array<uint8_t, 3>>();
    s.textures.resize(static_cast<size_t>(std::min<uint64_t>(r.value<uint64_t>(), 4096)));
    for (CapturedTexture& t : s.textures) {
      t.width = r.value<int>();
      t.height = r.value<int>();
      t.alphaOnly = r.value<bool>();
      t.levels.resize(static_cast<size_t>(std::min<uint64_t>(r.value<uint64_t>(), 32)));
      for (auto& level : t.levels) level = r.array<uint8_t>();
    }
    s.frames.resize(static_cast<size_t>(std::min<uint64_t>(r.value<uint64_t>(), 4096)));
    for (CapturedFrame& f : s.frames) {
      f.vertices = r.array<CapturedVertex>();
      f.indices = r.array<uint32_t>();
      f.draws = r.array<CapturedDraw>();
      f.pictureHash = r.value<uint64_t>();
    }
    s.firstPicture = r.array<uint8_t>();
  }
  // After a failed read the later counts come back as zero, so the loops run out quickly and this
  // one check catches it. Scenes read in part are dropped.
  if (!r.good()) {
    error = path + ": cut short";
    return {};
  }
  return scenes;
}

} // namespace scenes
