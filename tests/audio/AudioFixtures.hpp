#pragma once
// Small audio fixtures made in the tests: Waves, hand-written RIFF bytes, readers and writers
// over memory, and an engine whose media components are stand-ins.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <ogg/ogg.h>

#include "app/EngineFactories.hpp"
#include "audio/Wave.hpp"
#include "io/ByteArray.hpp"
#include "io/IWriter.hpp"
#include "io/MemoryWriter.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::test {

inline Wave sineWave(std::size_t n, uint32 rate, double hz = 440.0, double amplitude = 0.5) {
  return Wave(
      n, [=](double t) { return amplitude * std::sin(2 * std::numbers::pi * hz * t); }, rate);
}

// Different left and right channels, reproducible.
inline Wave noiseWave(std::size_t n, uint32 rate, uint32 seed = 1) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-12000, 12000);
  Wave wave(n, rate);
  for (auto& s : wave) s = {static_cast<int16>(d(rng)), static_cast<int16>(d(rng))};
  return wave;
}

inline std::string le16(uint32 v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string le32(uint32 v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A chunk header and body, with no pad byte.
inline std::string chunk(std::string_view id, std::string_view body) {
  return std::string(id) + le32(static_cast<uint32>(body.size())) + std::string(body);
}
inline std::string chunkSized(std::string_view id, uint32 size, std::string_view body) {
  return std::string(id) + le32(size) + std::string(body);
}
inline std::string fmtBody(uint32 tag, uint32 channels, uint32 rate, uint32 bits) {
  const uint32 block = channels * (bits / 8);
  return le16(tag) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits);
}
inline std::string riff(std::string_view chunks, std::string_view form = "WAVE") {
  return "RIFF" + le32(static_cast<uint32>(chunks.size() + 4)) + std::string(form) + std::string(chunks);
}
// A plain WAVE file: fmt then data.
inline std::string wavFile(uint32 tag, uint32 channels, uint32 rate, uint32 bits, std::string_view data) {
  return riff(chunk("fmt ", fmtBody(tag, channels, rate, bits)) + chunk("data", data));
}

inline ByteArray readerOf(std::string_view bytes) { return ByteArray(bytes.data(), bytes.size()); }

inline std::string bytesOf(MemoryWriter& writer) {
  ByteArray bytes = writer.retrieve();
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
}

inline std::vector<WaveSample> samplesOf(const Wave& wave) { return {wave.begin(), wave.end()}; }

// Sets the granule position of an Ogg file's last page and mends its checksum: a file that
// claims another length.
inline void setLastGranule(std::string& file, int64 granule) {
  const std::size_t at = file.rfind("OggS");
  auto* header = reinterpret_cast<unsigned char*>(file.data() + at);
  for (int i = 0; i < 8; ++i) header[6 + i] = static_cast<unsigned char>(static_cast<uint64>(granule) >> (8 * i));
  const int segments = header[26];
  long body = 0;
  for (int i = 0; i < segments; ++i) body += header[27 + i];
  ogg_page page{header, 27 + segments, header + 27 + segments, body};
  ogg_page_checksum_set(&page);
}

// Takes the first `capacity` bytes, then refuses: a disk that fills up.
class ShortWriter : public IWriter {
public:
  explicit ShortWriter(std::size_t capacity) : capacity_(capacity) {}
  bool isOpened() const override { return true; }
  int64 size() const override { return static_cast<int64>(bytes.size()); }
  int64 getPos() const override { return size(); }
  bool setPos(int64 pos) override { return pos == size(); }
  std::size_t write(const void* src, std::size_t n) override {
    const std::size_t take = std::min(n, capacity_ - bytes.size());
    bytes.append(static_cast<const char*>(src), take);
    return take;
  }
  using IWriter::write;
  std::string bytes;

private:
  std::size_t capacity_;
};

// An engine for the test's scope, with some factories replaced.
class EngineScope {
public:
  explicit EngineScope(const std::function<void(TalvoEngine::Factories&)>& adjust = {}) {
    TalvoEngine::Factories factories = EngineFactories();
    if (adjust) adjust(factories);
    engine_ = std::make_unique<TalvoEngine>(factories);
  }

private:
  std::unique_ptr<TalvoEngine> engine_;
};

} // namespace tlv::test
