/*
 * Reads TIFF pictures from an IReader and writes RGBA pixels as a TIFF into a byte vector, both
 * through libtiff's client callbacks. For reading, OpenRead ties a ReaderClient to a library
 * handle, and the TiffFile methods fetch tags, rows or the whole picture through it; without an
 * open file they return 0 or false, or do nothing. For writing, EncodeTiffRGBA ties a SinkClient
 * to the output, sets the tags, writes the rows and closes, all in one call. Both open with the
 * options from MakeOptions, which cap allocations and silence messages.
 */
#include "platform/imaging/TiffFile.hpp"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>

#include "io/IReader.hpp"

namespace tlv::platform::imaging {

namespace {

// 256 MiB; a single allocation above this is refused by the library, which keeps a file with
// absurd sizes from claiming the memory.
constexpr tmsize_t MaxSingleAllocation = tmsize_t(256) << 20;

// Returning 1 marks the message as handled, so the library does not pass it on to its global
// handler.
int SwallowMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// Gives null when the allocation fails; the library then opens with its defaults.
std::unique_ptr<TIFFOpenOptions, OptionsDeleter> MakeOptions() {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (options) {
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), MaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SwallowMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SwallowMessage, nullptr);
  }
  return options;
}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// --- a reader as the library's client ---

struct ReaderClient {
  // Borrowed from OpenRead's caller, who must keep it alive while the file is read; null once the
  // library has closed the client.
  IReader* reader = nullptr;
  int64 size = 0;
  std::vector<uint8> mapped; // the whole file, when the library maps it
};

// Files up to this size are read into memory whole and handed to the library as a mapping
// (its RGBA reader misreads uncompressed tiles without one).
constexpr int64 MaxMappedSize = int64(256) << 20;

tmsize_t ReaderRead(thandle_t h, void* buffer, tmsize_t count) {
  auto* c = static_cast<ReaderClient*>(h);
  if (!c->reader || count <= 0) return 0;
  // Keeps reads within the size taken at open: at position 90 of 100, a request for 16 bytes asks
  // the reader for 10.
  const int64 available = std::max<int64>(0, c->size - c->reader->getPos());
  return tmsize_t(c->reader->read(buffer, std::min<int64>(count, available)));
}

tmsize_t ReaderWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t ReaderSeek(thandle_t h, toff_t offset, int whence) {
  auto* c = static_cast<ReaderClient*>(h);
  if (!c->reader) return toff_t(-1);
  const int64 base = whence == SEEK_CUR ? c->reader->getPos() : whence == SEEK_END ? c->size : 0;
  // A backward offset arrives as a wrapped unsigned value and the cast restores its sign: with a
  // size of 100, SEEK_END and -8 give 92.
  const int64 target = base + int64(offset);
  if (!c->reader->setPos(target)) return toff_t(-1);
  return toff_t(target);
}

int ReaderClose(thandle_t h) {
  auto* c = static_cast<ReaderClient*>(h);
  if (!c->reader) return -1;
  c->reader = nullptr;
  return 0;
}

toff_t ReaderSize(thandle_t h) { return toff_t(static_cast<ReaderClient*>(h)->size); }

int ReaderMap(thandle_t h, void** base, toff_t* size) {
  auto* c = static_cast<ReaderClient*>(h);
  // Returning 0 is no failure of the open: the library carries on with ReaderRead and ReaderSeek.
  if (!c->reader || c->size <= 0 || c->size > MaxMappedSize) return 0;
  const int64 position = c->reader->getPos();
  std::vector<uint8> bytes(static_cast<std::size_t>(c->size));
  const bool read = c->reader->setPos(0) && c->reader->read(bytes.data(), c->size) == c->size;
  // Put back even when the read failed, since the library's later reads go on through the same
  // reader.
  c->reader->setPos(position);
  if (!read) return 0;
  c->mapped = std::move(bytes);
  *base = c->mapped.data();
  *size = toff_t(c->mapped.size());
  return 1;
}

// Swapping with an empty vector releases the memory, which clear alone need not do.
void ReaderUnmap(thandle_t h, void*, toff_t) { std::vector<uint8>().swap(static_cast<ReaderClient*>(h)->mapped); }

int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// --- a growing byte buffer as the library's client ---

struct SinkClient {
  std::vector<uint8>* bytes = nullptr;
  std::size_t pos = 0;
};

tmsize_t SinkRead(thandle_t h, void* buffer, tmsize_t count) {
  auto* c = static_cast<SinkClient*>(h);
  if (count <= 0 || c->pos >= c->bytes->size()) return 0;
  const std::size_t n = std::min<std::size_t>(std::size_t(count), c->bytes->size() - c->pos);
  std::memcpy(buffer, c->bytes->data() + c->pos, n);
  c->pos += n;
  return tmsize_t(n);
}

tmsize_t SinkWrite(thandle_t h, void* buffer, tmsize_t count) {
  auto* c = static_cast<SinkClient*>(h);
  if (count <= 0) return 0;
  const std::size_t end = c->pos + std::size_t(count);
  // A seek may leave pos past the end, and growing fills the gap with zeros: with 8 bytes held,
  // writing 4 at position 20 gives 24 bytes, 8 to 19 zero. A write within the existing bytes
  // replaces them, as when the library goes back to enter a directory offset.
  if (end > c->bytes->size()) c->bytes->resize(end);
  std::memcpy(c->bytes->data() + c->pos, buffer, std::size_t(count));
  c->pos = end;
  return count;
}

toff_t SinkSeek(thandle_t h, toff_t offset, int whence) {
  auto* c = static_cast<SinkClient*>(h);
  const int64 base = whence == SEEK_CUR ? int64(c->pos) : whence == SEEK_END ? int64(c->bytes->size()) : 0;
  const int64 target = base + int64(offset);
  if (target < 0) return toff_t(-1);
  c->pos = std::size_t(target);
  return toff_t(target);
}

int SinkClose(thandle_t) { return 0; }
toff_t SinkSize(thandle_t h) { return toff_t(static_cast<SinkClient*>(h)->bytes->size()); }

} // namespace

// The order of members matters: tiff is destroyed first, and closing it still calls back into
// client. The library holds client's address, so State stays put on the heap while a TiffFile
// moves.
struct TiffFile::State {
  ReaderClient client;
  std::unique_ptr<TIFF, TiffCloser> tiff;
};

TiffFile::TiffFile() = default;
TiffFile::TiffFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}
TiffFile::TiffFile(TiffFile&&) noexcept = default;
TiffFile& TiffFile::operator=(TiffFile&&) noexcept = default;
TiffFile::~TiffFile() = default;

TiffFile TiffFile::OpenRead(IReader& reader) {
  auto state = std::make_unique<State>();
  state->client.reader = &reader;
  state->client.size = reader.size();
  // Needed only during the open, as the library copies the settings; they are freed on return.
  const auto options = MakeOptions();
  state->tiff.reset(TIFFClientOpenExt("", "r", &state->client, ReaderRead, ReaderWrite, ReaderSeek, ReaderClose,
                                      ReaderSize, ReaderMap, ReaderUnmap, options.get()));
  if (!state->tiff) return TiffFile();
  return TiffFile(std::move(state));
}

bool TiffFile::isOpen() const { return m_state && m_state->tiff; }

uint32 TiffFile::width() const {
  // Stays 0 when the tag is absent; the other tag getters work the same way.
  uint32_t v = 0;
  if (isOpen()) TIFFGetField(m_state->tiff.get(), TIFFTAG_IMAGEWIDTH, &v);
  return v;
}

uint32 TiffFile::height() const {
  uint32_t v = 0;
  if (isOpen()) TIFFGetField(m_state->tiff.get(), TIFFTAG_IMAGELENGTH, &v);
  return v;
}

uint16 TiffFile::planarConfiguration() const {
  uint16_t v = 0;
  if (isOpen()) TIFFGetField(m_state->tiff.get(), TIFFTAG_PLANARCONFIG, &v);
  return v;
}

uint16 TiffFile::samplesPerPixel() const {
  uint16_t v = 0;
  if (isOpen()) TIFFGetField(m_state->tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &v);
  return v;
}

int64 TiffFile::scanlineSize() const { return isOpen() ? int64(TIFFScanlineSize64(m_state->tiff.get())) : 0; }

// Call it before scanlineSize and readScanline: in this mode the library converts YCbCr rows to
// RGB and brings subsampled colour to full size, which changes the row size as well.
void TiffFile::requestRGBFromJPEG() {
  if (!isOpen()) return;
  TIFF* t = m_state->tiff.get();
  uint16_t compression = 0, photometric = 0;
  TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
}

// sample picks the plane when the samples are stored separately and has no effect when they are
// interleaved.
bool TiffFile::readScanline(void* buffer, uint32 row, uint16 sample) {
  return isOpen() && TIFFReadScanline(m_state->tiff.get(), buffer, row, sample) == 1;
}

bool TiffFile::eightBitRGBInStrips() const {
  if (!isOpen()) return false;
  TIFF* t = m_state->tiff.get();
  uint16_t bits = 0, photometric = 0, compression = 0;
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
  // YCbCr passes only with JPEG compression, the one case requestRGBFromJPEG can have converted to
  // RGB.
  const bool rgb =
      photometric == PHOTOMETRIC_RGB || (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG);
  const uint16 planar = planarConfiguration(), samples = samplesPerPixel();
  const bool layout = (planar == PLANARCONFIG_CONTIG && (samples == 3 || samples == 4)) ||
                      (planar == PLANARCONFIG_SEPARATE && samples == 3);
  return bits == 8 && rgb && layout && !TIFFIsTiled(t);
}

// rgba must have room for width() * height() * 4 bytes.
bool TiffFile::readRGBA(uint8* rgba) {
  if (!isOpen() || !rgba) return false;
  TIFF* t = m_state->tiff.get();
  char message[1024];
  if (!TIFFRGBAImageOK(t, message)) return false;
  const uint32 w = width(), h = height();
  const std::size_t pixels = std::size_t(w) * h;
  // The library's packed pixels (r in the low byte) go straight into the caller's bytes.
  static_assert(std::endian::native == std::endian::little);
  // The last argument, 0, lets the library carry on past data it cannot decode, so true does not
  // promise that every pixel was read.
  if (pixels == 0 || !TIFFReadRGBAImageOriented(t, w, h, reinterpret_cast<uint32_t*>(rgba), ORIENTATION_TOPLEFT, 0))
    return false;
  // The reader premultiplies unassociated alpha; it is undone here.
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  const bool unassociated = TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 &&
                            extra[0] == EXTRASAMPLE_UNASSALPHA;
  if (!unassociated) return true;
  for (std::size_t i = 0; i < pixels; ++i) {
    uint8* p = rgba + 4 * i;
    const uint32 a = p[3];
    if (a == 255) continue;
    // Adding a / 2 rounds to nearest: alpha 128 and a stored 64 give (64 * 255 + 64) / 128 = 128.
    // A stored value above its alpha would pass 255 and is capped, and alpha 0 gives black without
    // a division.
    for (int c = 0; c < 3; ++c) p[c] = uint8(a == 0 ? 0u : std::min<uint32>(255, (p[c] * 255u + a / 2) / a));
  }
  return true;
}

bool EncodeTiffRGBA(const uint8* rgba, uint32 width, uint32 height, std::vector<uint8>& out) {
  out.clear();
  if (width == 0 || height == 0) return false;
  SinkClient client{&out, 0};
  const auto options = MakeOptions();
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("", "w", &client, SinkRead, SinkWrite, SinkSeek, SinkClose,
                                                           SinkSize, NoMap, NoUnmap, options.get()));
  if (!tiff) return false;
  TIFF* t = tiff.get();
  const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  // The strip size comes last because TIFFDefaultStripSize works from the width, depth and sample
  // count set before it.
  bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width)) &&
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height)) && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4) && TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra) &&
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
            TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  // The library takes a non-const row and may alter it while encoding, so each row goes through
  // this scratch copy.
  std::vector<uint8> row(std::size_t(width) * 4);
  for (uint32 y = 0; ok && y < height; ++y) {
    std::memcpy(row.data(), rgba + std::size_t(y) * width * 4, row.size());
    ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
  }
  ok = ok && TIFFFlush(t) == 1;
  // Closing can still write into out through client, so it comes before the clear; otherwise a
  // failed encode could leave bytes behind.
  tiff.reset();
  if (!ok) out.clear();
  return ok;
}

} // namespace tlv::platform::imaging
