/*
 * Streams an AVI file out front to back: begin writes the headers with placeholder sizes and notes
 * where they lie, addFrame appends one chunk a frame and remembers an index entry for it, and
 * finish writes the index and goes back to fill the placeholders. Those three must run in that
 * order. The byte count, the index and a sticky failure flag tie the steps together, so one short
 * write makes the remaining calls return false.
 */
#include "platform/media/AviWriter.hpp"

#include <cstring>

namespace tlv::platform::media {

namespace {

constexpr std::uint32_t KeyFrame = 0x10; // AVIIF_KEYFRAME
constexpr std::uint32_t HasIndex = 0x10; // AVIF_HASINDEX

// Low byte first, as RIFF stores numbers: 0x1234 becomes 34 12. Higher bits of v are dropped.
void u16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  u16(b, v & 0xFFFF);
  u16(b, v >> 16);
}
void tag(std::vector<std::uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
}

} // namespace

bool AviWriter::put(const void* data, std::size_t size) {
  // A short write counts as a failure, and failed_ stays set until the next begin.
  if (out_->write(data, size) != size) failed_ = true;
  written_ += size;
  return !failed_;
}

bool AviWriter::put(const std::vector<std::uint8_t>& bytes) { return put(bytes.data(), bytes.size()); }

// Bypasses put, so overwriting a placeholder does not add to written_. It leaves the position just
// after the patched field.
bool AviWriter::patch(std::int64_t at, std::uint32_t value) {
  std::vector<std::uint8_t> b;
  u32(b, value);
  return out_->setPos(at) && out_->write(b.data(), 4) == 4;
}

bool AviWriter::begin(IWriter& out, const AviVideoFormat& f) {
  out_ = &out;
  index_.clear();
  written_ = 0;
  largest_ = 0;
  failed_ = !out.isOpened() || f.scale == 0 || f.rate == 0 || f.width <= 0 || f.height <= 0;
  if (failed_) return false;
  const std::int64_t base = out.getPos();
  riffSize_ = base + 4;
  // The strf size field holds the unpadded length, while the enclosing lists count the pad byte. A
  // 40-byte format gives strlSize 4 + 64 + 48 = 116 and hdrlSize 4 + 64 + 8 + 116 = 192.
  const std::uint32_t strfSize = static_cast<std::uint32_t>(f.format.size());
  const std::uint32_t strfPadded = strfSize + (strfSize & 1);
  const std::uint32_t strlSize = 4 + (8 + 56) + (8 + strfPadded);
  const std::uint32_t hdrlSize = 4 + (8 + 56) + (8 + strlSize);

  std::vector<std::uint8_t> b;
  tag(b, "RIFF");
  u32(b, 0); // patched
  tag(b, "AVI ");
  tag(b, "LIST");
  u32(b, hdrlSize);
  tag(b, "hdrl");
  tag(b, "avih");
  u32(b, 56);
  // 64-bit arithmetic keeps the product from overflowing; scale 1 and rate 60 give 16666.
  u32(b, static_cast<std::uint32_t>(1000000ull * f.scale / f.rate)); // microseconds a frame
  u32(b, 0);
  u32(b, 0);
  u32(b, HasIndex);
  avihFrames_ = base + static_cast<std::int64_t>(b.size());
  u32(b, 0); // total frames, patched
  u32(b, 0);
  u32(b, 1); // streams
  avihBuffer_ = base + static_cast<std::int64_t>(b.size());
  u32(b, 0); // suggested buffer size, patched
  u32(b, static_cast<std::uint32_t>(f.width));
  u32(b, static_cast<std::uint32_t>(f.height));
  for (int i = 0; i < 4; ++i) u32(b, 0);
  tag(b, "LIST");
  u32(b, strlSize);
  tag(b, "strl");
  tag(b, "strh");
  u32(b, 56);
  tag(b, "vids");
  b.insert(b.end(), f.handler.begin(), f.handler.end());
  u32(b, 0); // flags
  u16(b, 0); // priority
  u16(b, 0); // language
  u32(b, 0); // initial frames
  u32(b, f.scale);
  u32(b, f.rate);
  u32(b, 0); // start
  strhLength_ = base + static_cast<std::int64_t>(b.size());
  u32(b, 0); // length, patched
  strhBuffer_ = base + static_cast<std::int64_t>(b.size());
  u32(b, 0);          // suggested buffer size, patched
  u32(b, 0xFFFFFFFF); // quality: the codec's default
  u32(b, 0);          // sample size
  u16(b, 0);
  u16(b, 0);
  u16(b, static_cast<std::uint32_t>(f.width));
  u16(b, static_cast<std::uint32_t>(f.height));
  tag(b, "strf");
  u32(b, strfSize);
  b.insert(b.end(), f.format.begin(), f.format.end());
  if (strfSize & 1) b.push_back(0);
  tag(b, "LIST");
  moviSize_ = base + static_cast<std::int64_t>(b.size());
  // An empty list already counts its four-byte "movi" tag.
  u32(b, 4); // patched
  tag(b, "movi");
  return put(b);
}

bool AviWriter::addFrame(const std::uint8_t* data, std::size_t size, bool keyframe) {
  if (!out_ || failed_ || (size && !data)) return false;
  // RIFF chunks start at even offsets: a 5-byte frame takes 8 + 6 = 14 bytes here, plus 16 in the
  // index.
  const std::uint64_t padded = size + (size & 1);
  // The chunk, its index entry and what closing the file adds must all fit.
  const std::uint64_t after = written_ + 8 + padded + 8 + 16 * (index_.size() + 1);
  // Refusing a frame leaves failed_ clear, so finish can still close the file with the frames
  // already taken.
  if (after > MaxFileSize) return false;
  const std::uint64_t moviStart = static_cast<std::uint64_t>(moviSize_) + 4; // the "movi" tag
  // The chunk's header, the frame as it stands and the pad byte, without a copy of the frame.
  std::vector<std::uint8_t> b;
  tag(b, "00dc");
  u32(b, static_cast<std::uint32_t>(size));
  // The entry must be made before put advances written_, since its offset is that of the chunk's
  // header.
  index_.push_back(
      {keyframe ? KeyFrame : 0u, static_cast<std::uint32_t>(written_ - moviStart), static_cast<std::uint32_t>(size)});
  if (size > largest_) largest_ = static_cast<std::uint32_t>(size);
  const std::uint8_t pad = 0;
  return put(b) && (size == 0 || put(data, size)) && ((size & 1) == 0 || put(&pad, 1));
}

bool AviWriter::finish() {
  if (!out_) return false;
  if (failed_) {
    out_ = nullptr;
    return false;
  }
  const std::uint32_t moviSize = static_cast<std::uint32_t>(written_ - static_cast<std::uint64_t>(moviSize_) - 4);
  std::vector<std::uint8_t> b;
  tag(b, "idx1");
  u32(b, static_cast<std::uint32_t>(16 * index_.size()));
  for (const IndexEntry& e : index_) {
    tag(b, "00dc");
    u32(b, e.flags);
    u32(b, e.offset);
    u32(b, e.size);
  }
  // The index goes through put first, because the RIFF size taken from written_ below has to
  // include it.
  bool ok = put(b);
  // The patches move the writer's position, so the end is kept and restored last.
  const std::int64_t end = out_->getPos();
  ok = ok && patch(avihFrames_, frames()) && patch(avihBuffer_, largest_) && patch(strhLength_, frames()) &&
       patch(strhBuffer_, largest_) && patch(moviSize_, moviSize) &&
       patch(riffSize_, static_cast<std::uint32_t>(written_ - 8)) && out_->setPos(end);
  // Later addFrame and finish calls now return false, while frames() still answers from index_.
  out_ = nullptr;
  return ok;
}

} // namespace tlv::platform::media
