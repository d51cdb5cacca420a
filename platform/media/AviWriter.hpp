#pragma once
// An AVI 1.0 RIFF file of one video stream: hdrl (avih, strl with strh and strf), movi with
// one "00dc" chunk a frame, and idx1. Sizes and counts are filled in by finish.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/IWriter.hpp"

namespace tlv::platform::media {

struct AviVideoFormat {
  std::array<char, 4> handler{}; // strh's handler FOURCC
  std::uint32_t scale = 1;       // strh: rate / scale frames a second
  std::uint32_t rate = 60;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> format; // strf as stored (a BITMAPINFOHEADER)
};

class AviWriter {
public:
  // The AVI 1.0 limit on the whole file.
  static constexpr std::uint64_t MaxFileSize = std::uint64_t{1} << 30;

  // Writes the headers; the writer must outlive this object.
  bool begin(IWriter& out, const AviVideoFormat& format);
  // One frame's bytes; false (nothing written) when the file would pass MaxFileSize.
  bool addFrame(const std::uint8_t* data, std::size_t size, bool keyframe);
  // The index and the sizes; false when a write failed at any point.
  bool finish();
  std::uint32_t frames() const { return static_cast<std::uint32_t>(index_.size()); }

private:
  struct IndexEntry {
    std::uint32_t flags, offset, size;
  };
  bool put(const void* data, std::size_t size);
  bool put(const std::vector<std::uint8_t>& bytes);
  bool patch(std::int64_t at, std::uint32_t value);

  IWriter* out_ = nullptr;
  std::vector<IndexEntry> index_;
  std::int64_t riffSize_ = 0, avihFrames_ = 0, avihBuffer_ = 0, strhLength_ = 0, strhBuffer_ = 0, moviSize_ = 0;
  std::uint64_t written_ = 0;
  std::uint32_t largest_ = 0;
  bool failed_ = false;
};

} // namespace tlv::platform::media
