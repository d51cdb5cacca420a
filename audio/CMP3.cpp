/*
 * Decodes a whole MP3 source into a 16-bit stereo Wave through a table of libmpg123 entry points.
 * The table is copied into functions_ only when init finds it complete, and decode refuses to work
 * until the library has started. Decoding makes two passes with one library handle: a scan over
 * the reader callbacks counts the samples, then the data is fed in blocks and copied into a Wave
 * of exactly that length. Sources of moderate size are first read into memory, and the caller's
 * reader is moved afterwards to match.
 */
#include "audio/CMP3.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/MP3Functions.hpp"
#include "audio/ReaderCallbacks.hpp"
#include "io/ByteArray.hpp"
#include "io/ReadAll.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace {

// A negative limit lets the library search on for the next valid frame however much junk lies
// between.
constexpr long ResyncLimit = -1;
constexpr long DecoderFlags = MPG123_GAPLESS | MPG123_SEEKBUFFER | MPG123_FUZZY;
constexpr std::size_t InputBytes = 65536;
// Larger sources are decoded straight from their reader.
constexpr int64 WholeReadLimit = int64{256} << 20;

// The reader callbacks; the handle is the caller's IReader, which the library never owns.
mpg123_ssize_t readCallback(void* handle, void* buffer, size_t count) {
  // The cap keeps the request from turning negative when it is cast to int64.
  return static_cast<mpg123_ssize_t>(detail::readerRead(*static_cast<IReader*>(handle), buffer,
                                                        static_cast<int64>(std::min<size_t>(count, INT64_MAX))));
}
off_t seekCallback(void* handle, off_t offset, int whence) {
  return static_cast<off_t>(detail::readerSeek(*static_cast<IReader*>(handle), offset, whence));
}
// Closing the library's stream must leave the reader open, since the feeding pass still reads from
// it.
void cleanupCallback(void*) {}

// Frees the library handle on every return path of decodeFrom, the early ones included.
struct Handle {
  const MP3Functions& f;
  mpg123_handle* h;
  ~Handle() {
    if (h) f.destroy(h);
  }
};

} // namespace

MP3Functions MP3Functions::Linked() {
  // The values are matched by position, so their order must follow the members of MP3Functions.
  return {mpg123_init,   mpg123_new,          mpg123_delete,      mpg123_exit,
          mpg123_param,  mpg123_rates,        mpg123_format,      mpg123_open_feed,
          mpg123_feed,   mpg123_decode_frame, mpg123_getformat,   mpg123_scan,
          mpg123_length, mpg123_open,         mpg123_open_handle, mpg123_replace_reader_handle,
          mpg123_close,  mpg123_info};
}

bool MP3Functions::complete() const {
  return init && create && destroy && exit && param && rates && format && openFeed && feed && decodeFrame &&
         getFormat && scan && length && open && openHandle && replaceReaderHandle && close && info;
}

CMP3::CMP3() : CMP3(MP3Functions::Linked()) {}

CMP3::CMP3(const MP3Functions& library)
    : library_(std::make_unique<MP3Functions>(library)), functions_(std::make_unique<MP3Functions>()) {}

CMP3::~CMP3() {
  // The entry is null until init has copied the table, and again after a failed start, so exit is
  // called only after a successful init.
  if (functions_->exit) functions_->exit();
}

bool CMP3::init() {
  if (available_) return true;
  if (!library_->complete()) return false;
  *functions_ = *library_;
  if (functions_->init() != MPG123_OK) {
    // The library did not start: it is not ended either.
    functions_->exit = nullptr;
    return false;
  }
  Logger::Write(LogLevel::Info, u"MP3 デコーダーは libmpg123 を使用します。");
  available_ = true;
  return true;
}

Wave CMP3::decode(IReader& reader) {
  if (!available_ || !reader.isOpened()) return {};
  // The scan reads each frame's header and body apart, a few system calls a frame from a file:
  // the source read once serves it from memory. The reader ends where the decoding left it.
  const int64 size = reader.size();
  // A ByteArray is in memory already, and an empty or unknown size gives nothing to read ahead.
  if (dynamic_cast<ByteArray*>(&reader) || size <= 0 || size > WholeReadLimit) return decodeFrom(reader);
  const int64 start = reader.getPos();
  Array<Byte> bytes;
  if (!reader.setPos(0) || !detail::readAll(reader, bytes)) {
    reader.setPos(start);
    return decodeFrom(reader);
  }
  ByteArray source(std::move(bytes));
  // The copy starts at the caller's position, so a failure before any reading hands the same
  // position back.
  source.setPos(start);
  Wave wave = decodeFrom(source);
  reader.setPos(source.getPos());
  return wave;
}

Wave CMP3::decodeFrom(IReader& reader) {
  const MP3Functions& f = *functions_;
  Handle handle{f, f.create(nullptr, nullptr)};
  mpg123_handle* h = handle.h;
  if (!h) return {};
  f.param(h, MPG123_RESYNC_LIMIT, ResyncLimit, 0.0);
  if (f.param(h, MPG123_FLAGS, DecoderFlags, 0.0) != MPG123_OK) return {};
  // A negative index size lets the frame index grow with the stream.
  if (f.param(h, MPG123_INDEX_SIZE, -1, 0.0) != MPG123_OK) return {};
  const long* rates = nullptr;
  size_t rateCount = 0;
  f.rates(&rates, &rateCount);
  // The copying below counts on 16-bit samples, so a refused format ends the decoding here.
  for (size_t i = 0; i < rateCount; ++i)
    if (f.format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) return {};
  if (f.replaceReaderHandle(h, readCallback, seekCallback, cleanupCallback) != MPG123_OK) return {};

  if (f.openHandle(h, &reader) != MPG123_OK) return {};
  const bool scanned = f.scan(h) == MPG123_OK;
  const off_t length = scanned ? f.length(h) : 0;
  f.close(h);
  if (length <= 0) return {};

  if (f.openFeed(h) != MPG123_OK) return {};
  // The scan has moved the reader, and the second pass needs the data from its first byte.
  reader.setPos(0);
  // 44100 stands only until the decoder reports the stream's own rate.
  Wave wave(static_cast<std::size_t>(length), 44100);
  std::vector<unsigned char> input(InputBytes);
  std::size_t written = 0;
  int64 n = reader.read(input.data(), InputBytes);
  bool stop = false;
  bool mono = false;
  while (n > 0 && !stop) {
    int r = f.feed(h, input.data(), static_cast<size_t>(n));
    for (;;) {
      // Samples delivered together with this result were already copied at the end of the previous
      // round.
      if (r == MPG123_NEED_MORE) {
        n = reader.read(input.data(), InputBytes);
        if (n <= 0) {
          stop = true;
          break;
        }
        r = f.feed(h, input.data(), static_cast<size_t>(n));
        continue;
      }
      // MPG123_ERR, and any other failure, which would otherwise be answered again and again.
      if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
        stop = true;
        break;
      }
      off_t frame = 0;
      unsigned char* audio = nullptr;
      size_t bytes = 0;
      r = f.decodeFrame(h, &frame, &audio, &bytes);
      if (r == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        f.getFormat(h, &rate, &channels, &encoding);
        wave.setSamplingRate(static_cast<uint32>(std::clamp<long>(rate, 0, 0x7FFFFFFF)));
        mono = channels == 1;
      }
      if (bytes > 0 && audio) {
        // A mono sample takes 2 bytes and a stereo pair 4: 4608 bytes of stereo are 1152 samples,
        // as are 2304 bytes of mono.
        const std::size_t samples = mono ? bytes / 2 : bytes / 4;
        // More than the scan counted: the length cannot be trusted, nor the result.
        if (samples > wave.size() - written) return {};
        if (mono) {
          for (std::size_t i = 0; i < samples; ++i) {
            int16 v;
            std::memcpy(&v, audio + 2 * i, 2);
            wave[written + i] = {v, v};
          }
        } else {
          std::memcpy(wave.data() + written, audio, samples * 4);
        }
        written += samples;
      }
    }
  }
  return wave;
}

} // namespace tlv
