/*
 * Turns GIF bytes or raw pixels into a Bitmap and encodes its active frame as TIFF or GIF. A
 * bitmap carries its outcome in status, and the size, frame and pixel accessors give 0 or null
 * unless that is Ok. GIF bitmaps own the file's bytes and a GifStream over them, which
 * selectActiveFrame moves along; bitmaps made from pixels own a packed copy, and an empty file
 * tells the two apart. The availability flags and the installed GIF encoder are shared by the
 * whole process, the flags behind a mutex and the encoder as an atomic.
 */
#include "platform/imaging/Imaging.hpp"

#include <gif_lib.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/TextConversion.hpp"
#include "platform/imaging/GifStream.hpp"
#include "platform/imaging/TiffFile.hpp"

namespace tlv::platform::imaging {

namespace {

std::mutex g_availabilityMutex;
detail::Availability g_availability;
// Starts at 1 because 0 is what Startup leaves in token when it fails.
std::atomic<Token> g_nextToken{1};

detail::Availability CurrentAvailability() {
  std::lock_guard lock(g_availabilityMutex);
  return g_availability;
}

// Everything that starts like a GIF is read as one (and fails as one), never handed on.
bool IsGif(const uint8* data, std::size_t size) { return size >= 3 && std::memcmp(data, "GIF", 3) == 0; }

std::atomic<GifStillEncoder> g_gifStill{nullptr};

} // namespace

void SetGifStillEncoder(GifStillEncoder encoder) { g_gifStill.store(encoder); }

Status Startup(Token& token) {
  token = 0;
  if (CurrentAvailability().startupFails) return Status::GenericError;
  // Both libraries are linked; they answer when their code is there.
  if (TIFFGetVersion() == nullptr || GifErrorString(D_GIF_ERR_NOT_GIF_FILE) == nullptr) return Status::GenericError;
  token = g_nextToken.fetch_add(1);
  return Status::Ok;
}

void Shutdown(Token) {}

std::vector<EncoderInfo> ImageEncoders() {
  const detail::Availability a = CurrentAvailability();
  std::vector<EncoderInfo> encoders;
  if (!a.tiffEncoderMissing) encoders.push_back({EncoderId::TIFF, u"image/tiff"});
  if (!a.gifEncoderMissing) encoders.push_back({EncoderId::GIF, u"image/gif"});
  return encoders;
}

namespace detail {

void SetAvailability(const Availability& availability) {
  std::lock_guard lock(g_availabilityMutex);
  g_availability = availability;
}

Availability GetAvailability() { return CurrentAvailability(); }

} // namespace detail

struct Bitmap::State {
  Status status = Status::GenericError;
  uint32 width = 0;
  uint32 height = 0;
  uint32 frames = 0;
  // A decoded GIF: its bytes, the stream composing its frames, the active frame.
  std::vector<uint8> file;
  // Reads from file's buffer, so file must not change once the stream is open. Moving a Bitmap
  // moves only the pointer to State and leaves that buffer in place.
  GifStream stream;
  // The frame last selected, or -1 while nothing has been composed.
  int64 streamFrame = -1;
  // A bitmap made from pixels.
  std::vector<uint8> pixels;
};

Bitmap::Bitmap() = default;
Bitmap::Bitmap(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;
Bitmap::~Bitmap() = default;

Bitmap Bitmap::FromMemory(const void* data, std::size_t size) {
  auto state = std::make_unique<State>();
  const auto* bytes = static_cast<const uint8*>(data);
  if (!bytes || !IsGif(bytes, size)) {
    state->status = Status::UnknownImageFormat;
    return Bitmap(std::move(state));
  }
  state->file.assign(bytes, bytes + size);
  state->frames = uint32(std::min<std::size_t>(GifStream::CountFrames(state->file.data(), size), UINT32_MAX));
  if (state->frames == 0 || !state->stream.open(state->file.data(), size)) {
    state->status = Status::GenericError;
    return Bitmap(std::move(state));
  }
  state->width = state->stream.width();
  state->height = state->stream.height();
  state->status = Status::Ok;
  Bitmap bitmap(std::move(state));
  // Works only once status is Ok, hence its place after the line that sets it. The result is
  // dropped: a first frame cut short still gives an Ok bitmap with the rows that were read.
  bitmap.selectActiveFrame(0);
  return bitmap;
}

Bitmap Bitmap::FromFile(const String& path) {
  String native = path;
  std::replace(native.begin(), native.end(), u'\\', u'/');
  std::vector<uint8> bytes;
  if (std::FILE* f = std::fopen(ToUTF8(native).c_str(), "rb")) {
    uint8 chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
  } else {
    auto state = std::make_unique<State>();
    state->status = Status::FileNotFound;
    return Bitmap(std::move(state));
  }
  // An empty file ends as UnknownImageFormat, since the signature needs three bytes.
  return FromMemory(bytes.data(), bytes.size());
}

Bitmap Bitmap::FromPixels(int32 width, int32 height, int32 stride, const void* argb) {
  auto state = std::make_unique<State>();
  // Rows may be padded: with width 3 and stride 16, 12 bytes of each row are kept and 4 dropped. A
  // negative stride is refused here.
  if (width <= 0 || height <= 0 || stride < width * 4 || !argb) {
    state->status = Status::InvalidParameter;
    return Bitmap(std::move(state));
  }
  state->width = uint32(width);
  state->height = uint32(height);
  state->frames = 1;
  state->pixels.resize(std::size_t(width) * std::size_t(height) * 4);
  for (int32 y = 0; y < height; ++y) {
    std::memcpy(state->pixels.data() + std::size_t(y) * std::size_t(width) * 4,
                static_cast<const uint8*>(argb) + std::size_t(y) * std::size_t(stride), std::size_t(width) * 4);
  }
  state->status = Status::Ok;
  return Bitmap(std::move(state));
}

Status Bitmap::status() const { return m_state ? m_state->status : Status::GenericError; }
uint32 Bitmap::width() const { return status() == Status::Ok ? m_state->width : 0; }
uint32 Bitmap::height() const { return status() == Status::Ok ? m_state->height : 0; }
uint32 Bitmap::frameDimensionsCount() const { return status() == Status::Ok ? 1 : 0; }
uint32 Bitmap::frameCount() const { return status() == Status::Ok ? m_state->frames : 0; }

Status Bitmap::selectActiveFrame(uint32 index) {
  if (status() != Status::Ok) return status();
  State& s = *m_state;
  if (index >= s.frames) return Status::InvalidParameter;
  if (s.file.empty()) return Status::Ok;
  if (s.streamFrame > int64(index)) {
    // Frames compose on one another: start again from the first.
    s.stream = GifStream();
    s.stream.open(s.file.data(), s.file.size());
    s.streamFrame = -1;
  }
  bool reached = true;
  // From frame 5, asking for 2 has reopened the file above and composes 0, 1 and 2 again; asking
  // for 7 composes just 6 and 7.
  while (s.streamFrame < int64(index)) {
    if (!s.stream.next()) {
      reached = false;
      break;
    }
    ++s.streamFrame;
  }
  // Recorded even when the stream ended sooner. After a cut at frame 2, asking for 3 twice
  // composes nothing the second time and still fails, through frameCut.
  s.streamFrame = index;
  return reached && !s.stream.frameCut() ? Status::Ok : Status::GenericError;
}

// For a GIF the pointer goes stale once selectActiveFrame steps back, as that replaces the stream
// and its canvas; stepping forward redraws the same buffer.
const uint8* Bitmap::scan0() const {
  if (status() != Status::Ok) return nullptr;
  return m_state->file.empty() ? m_state->pixels.data() : m_state->stream.canvas().data();
}

int32 Bitmap::stride() const { return int32(width() * 4); }

Status Bitmap::save(EncoderId encoder, std::vector<uint8>& out) const {
  out.clear();
  if (status() != Status::Ok) return status();
  const std::size_t pixels = std::size_t(width()) * height();
  // Works on a copy because the source may be the live canvas that later frames build on. Swapping
  // bytes 0 and 2 turns blue, green, red, alpha into the RGBA order both encoders take.
  std::vector<uint8> rgba(scan0(), scan0() + pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) std::swap(rgba[i * 4], rgba[i * 4 + 2]);
  if (encoder == EncoderId::TIFF) {
    return EncodeTiffRGBA(rgba.data(), width(), height(), out) ? Status::Ok : Status::GenericError;
  }
  if (encoder == EncoderId::GIF) {
    const GifStillEncoder still = g_gifStill.load();
    // With no encoder installed the save fails like one whose encoder failed, and partial output
    // is dropped.
    const bool ok = still && still(rgba.data(), int32(width()), int32(height()), out);
    if (!ok) out.clear();
    return ok ? Status::Ok : Status::GenericError;
  }
  return Status::InvalidParameter;
}

} // namespace tlv::platform::imaging
