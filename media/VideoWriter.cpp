/*
 * Writes images to a video file through one of two backends, chosen by codec number: 0 to 6 build
 * an AVI, higher ones go through the media layer's muxers. VideoWriter forwards to CVideoWriter,
 * which owns the current backend and replaces it at each open. Frames are accepted only between a
 * successful open and the close, and only at the size given to open. The close decides the file's
 * fate: it is kept if everything finished and discarded otherwise.
 */
#include "media/VideoWriter.hpp"

#include <cmath>
#include <cstring>
#include <vector>

#include "io/BinaryWriter.hpp"
#include "media/CMF.hpp"
#include "media/WriterOutput.hpp"
#include "platform/media/AviWriter.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

namespace pm = platform::media;

// What the two backends share once open. Opening is left out because CVideoWriter calls it on the
// concrete type; that open must set size_, and opened_ only when everything has succeeded.
class VideoBackend {
public:
  virtual ~VideoBackend() = default;
  virtual bool close() = 0;
  virtual bool writeFrame(const Image& image) = 0;
  bool opened() const { return opened_; }
  Size size() const { return size_; }

protected:
  Size size_{};
  bool opened_ = false;
};

struct AviCodec {
  const char* handler;     // strh
  const char* compression; // strf, null for uncompressed
  uint16 bitCount;
  const char* encoder; // null: the bytes are ours
  int32 quality;
};

// Indexed by codec number, so the order matters. The first four rows differ only in quality; the
// last has no encoder and stores plain rows.
constexpr AviCodec AviCodecs[] = {
    {"msvc", "MSVC", 16, "msvideo1", 4000}, {"msvc", "MSVC", 16, "msvideo1", 6000},
    {"msvc", "MSVC", 16, "msvideo1", 8000}, {"msvc", "MSVC", 16, "msvideo1", 10000},
    {"iyuv", "IYUV", 12, "rawvideo", 0},    {"cvid", "cvid", 24, "cinepak", 0},
    {"DIB ", nullptr, 24, nullptr, 0},
};

// Low byte first, as AVI wants: 0x1234 becomes 0x34, 0x12. put32 builds on this with the low half
// first.
void put16(std::vector<uint8>& b, uint32 v) {
  b.push_back(static_cast<uint8>(v));
  b.push_back(static_cast<uint8>(v >> 8));
}
void put32(std::vector<uint8>& b, uint32 v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// The 40-byte bitmap header of the stream, height positive (rows bottom-up for DIB).
std::vector<uint8> bitmapInfo(const AviCodec& c, int32 width, int32 height, uint32 imageSize) {
  std::vector<uint8> b;
  put32(b, 40);
  put32(b, static_cast<uint32>(width));
  put32(b, static_cast<uint32>(height));
  put16(b, 1);
  put16(b, c.bitCount);
  uint32 compression = 0;
  // The four characters are copied as raw bytes so that put32 writes them back in reading order on
  // a little-endian machine. Without a compression name the field stays 0, meaning uncompressed.
  if (c.compression) std::memcpy(&compression, c.compression, 4);
  put32(b, compression);
  put32(b, imageSize);
  // These 16 zero bytes bring the 24 written so far to the 40 announced in the first field.
  for (int i = 0; i < 4; ++i) put32(b, 0);
  return b;
}

// AVI files, one chunk per frame: either a packet from the encoder or 24-bit rows packed here.
class AVIVideoWriter final : public VideoBackend {
public:
  ~AVIVideoWriter() override {
    if (opened_) close();
    // Still needed when open failed after making the encoder, since close does nothing then.
    releaseEncoder();
  }

  bool open(const FilePath& path, const Size& size, int32 codec, FrameRate rate) {
    size_ = size;
    codec_ = AviCodecs[codec];
    // Bytes in a 24-bit row, rounded up to a multiple of 4. A width of 5 needs 15 bytes: (120 +
    // 31) >> 5 is 4, times 4 is 16.
    stride_ = ((size.width * 24 + 31) >> 5) * 4;
    if (size.width <= 0 || size.height <= 0 || rate.denominator <= 0 || rate.numerator <= 0) return false;
    // An existing file is replaced at the close, when the new one is complete.
    FileSystem::CreateParentDirectories(path);
    // The encoder comes before the file, so a missing one ends the open with no file begun.
    if (codec_.encoder) {
      ITalvoMF* mf = TalvoEngine::GetMF();
      if (!mf || !mf->getFunctions(&functions_) || !functions_ || !functions_->offers(pm::EntryPoint::OpenVideoEncoder))
        return false;
      encoder_ = functions_->openVideoEncoder({codec_.encoder, size.width, size.height, codec_.quality});
      if (!encoder_) return false;
    }
    if (!file_.open(path, OpenMode::Trunc)) return false;
    pm::AviVideoFormat format;
    std::memcpy(format.handler.data(), codec_.handler, 4);
    // Frames a second are rate over scale, so 60/1 is stored as rate 60 and scale 1.
    format.scale = static_cast<uint32>(rate.denominator);
    format.rate = static_cast<uint32>(rate.numerator);
    format.width = size.width;
    format.height = size.height;
    // Plain rows take stride times height. The 12-bit format has one full plane and two of half
    // size, rounded up: 5 x 3 gives 15 + 2 * 3 * 2 = 27. The other codecs give 0.
    const uint32 imageSize =
        !codec_.encoder ? static_cast<uint32>(stride_ * size.height)
        : codec_.bitCount == 12
            ? static_cast<uint32>(size.width * size.height + 2 * ((size.width + 1) / 2) * ((size.height + 1) / 2))
            : 0u;
    format.format = bitmapInfo(codec_, size.width, size.height, imageSize);
    if (!avi_.begin(file_, format)) {
      file_.discard();
      return false;
    }
    opened_ = true;
    return true;
  }

  bool writeFrame(const Image& image) override {
    if (!opened_ || image.width() != size_.width || image.height() != size_.height) return false;
    ++frameIndex_;
    if (encoder_) {
      bool key = false;
      return functions_->encodeVideo(encoder_, reinterpret_cast<const uint8*>(image.data()), packet_, key) &&
             avi_.addFrame(packet_.data(), packet_.size(), key);
    }
    const std::size_t bytes = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(size_.height);
    // Zeroed only when the size changes; the loop below never touches the padding at the end of
    // each row, so it stays zero from frame to frame.
    if (rows_.size() != bytes) rows_.assign(bytes, 0);
    for (int32 y = 0; y < size_.height; ++y) {
      const Color* src = image[y];
      // Rows are stored bottom-up, to match the positive height in the header: with a height of 3,
      // image row 0 goes to stored row 2.
      uint8* dst = rows_.data() + static_cast<std::size_t>(size_.height - 1 - y) * static_cast<std::size_t>(stride_);
      for (int32 x = 0; x < size_.width; ++x) {
        dst[3 * x] = src[x].b;
        dst[3 * x + 1] = src[x].g;
        dst[3 * x + 2] = src[x].r;
      }
    }
    // Each plain frame stands alone, so it is marked as a key frame.
    return avi_.addFrame(rows_.data(), rows_.size(), true);
  }

  bool close() override {
    if (!opened_) return false;
    // Cleared first, so a second close or the destructor can't finish the file again.
    opened_ = false;
    const bool finished = avi_.finish();
    // An unfinished file never takes the place of the one at the path.
    if (!finished) file_.discard();
    const bool closed = finished && file_.close();
    releaseEncoder();
    return closed;
  }

  int32 frameIndex() const { return frameIndex_; }

private:
  // functions_ is used only when encoder_ is set, which implies the table was obtained. Clearing
  // the pointer makes a repeated call do nothing.
  void releaseEncoder() {
    if (encoder_) functions_->closeVideoEncoder(encoder_);
    encoder_ = nullptr;
  }

  AviCodec codec_{};
  int32 stride_ = 0;
  int32 frameIndex_ = 0;
  BinaryWriter file_;
  pm::AviWriter avi_;
  MFFunctions functions_ = nullptr;
  pm::VideoEncoder* encoder_ = nullptr;
  std::vector<uint8> rows_;
  std::vector<uint8> packet_;
};

// MP4 and WMV files through the media layer's muxers and video encoders. Frames are written
// upright; an odd side is padded by repeating the last column or row.
class MFVideoWriter final : public VideoBackend {
public:
  ~MFVideoWriter() override {
    if (opened_) close();
    release();
  }

  // Builds up in dependency order: startup, file, output over the file, encoder attached to the
  // output, then the output's start. After the startup, any failure goes through initFailed, which
  // undoes the steps already taken.
  bool open(const FilePath& path, const Size& size, int32 codec, FrameRate rate) {
    if (rate.denominator == 0) return false;
    size_ = size;
    ITalvoMF* mf = TalvoEngine::GetMF();
    if (!mf || !mf->getFunctions(&functions_) || !functions_ || !functions_->offers(pm::EntryPoint::Startup))
      return initFailed();
    // One bit per pixel per frame, with whole frames a second: 1920 x 1080 at 60/1 gives
    // 124416000. The cast keeps the product in 64 bits.
    bitRate_ = static_cast<int64>(rate.numerator / rate.denominator) * size.width * size.height;
    // Ten-millionths of a second per frame: 60/1 gives 166667.
    frameDuration_ = rate.numerator > 0 ? std::llround(1e7 * rate.denominator / rate.numerator) : 0;
    if (!functions_->startup()) {
      Logger::Write(LogLevel::Fail, u"failed: MFStartup()");
      return false;
    }
    // Tells release that a shutdown is owed for this startup.
    started_ = true;
    FileSystem::CreateParentDirectories(path);
    const String ext = FileSystem::Extension(path);
    // The extension picks the container and the codec number the encoder, independently of each
    // other. Codecs 10 and 11 and other extensions give null and are refused below.
    const char* muxer = ext == u"mp4" || ext == u"m4v" ? "mp4" : ext == u"wmv" || ext == u"asf" ? "asf" : nullptr;
    const char* encoder = codec == 8 ? "wmv1" : codec == 9 ? "wmv2" : codec == 10 || codec == 11 ? nullptr : "libx264";
    if (!muxer || !encoder || size.width <= 0 || size.height <= 0 || rate.numerator <= 0 || rate.denominator < 0)
      return initFailed();
    // Adds 1 to an odd side only: 5 x 3 becomes 6 x 4.
    padded_ = {size.width + (size.width & 1), size.height + (size.height & 1)};
    if (!file_.open(path, OpenMode::Trunc)) return initFailed();
    io_ = outputOver(file_);
    output_ = functions_->openOutput(io_, muxer);
    if (!output_) return initFailed();
    pm::VideoEncoderSettings settings;
    settings.encoder = encoder;
    settings.width = padded_.width;
    settings.height = padded_.height;
    settings.output = output_;
    settings.bitRate = bitRate_;
    settings.numerator = rate.numerator;
    settings.denominator = rate.denominator;
    encoder_ = functions_->openVideoEncoder(settings);
    if (!encoder_ || !functions_->startOutput(output_)) return initFailed();
    opened_ = true;
    return true;
  }

  bool writeFrame(const Image& image) override {
    if (!opened_ || image.isEmpty() || image.width() != size_.width || image.height() != size_.height) return false;
    // The encoder was opened with the output in its settings, so the packet and key flag are not
    // needed here; only success counts.
    std::vector<uint8> unused;
    bool key = false;
    // An even size goes to the encoder as it stands; an odd one is padded into a copy.
    if (padded_ == size_)
      return functions_->encodeVideo(encoder_, reinterpret_cast<const uint8*>(image.data()), unused, key);
    const std::size_t w = static_cast<std::size_t>(padded_.width);
    pixels_.resize(w * static_cast<std::size_t>(padded_.height));
    for (int32 y = 0; y < padded_.height; ++y) {
      const Color* src = image[y < size_.height ? y : size_.height - 1];
      Color* dst = pixels_.data() + static_cast<std::size_t>(y) * w;
      std::memcpy(dst, src, static_cast<std::size_t>(size_.width) * sizeof(Color));
      // For a width of 5, column 5 takes the colour of column 4.
      if (padded_.width != size_.width) dst[size_.width] = src[size_.width - 1];
    }
    return functions_->encodeVideo(encoder_, reinterpret_cast<const uint8*>(pixels_.data()), unused, key);
  }

  bool close() override {
    if (!opened_) return false;
    opened_ = false;
    // The call without a picture ends the encoder's input and has to come before the output is
    // finished. If it fails, finishOutput is skipped and the file is discarded.
    const bool ok =
        functions_->encodeVideo(encoder_, nullptr, packetUnused_, keyUnused_) && functions_->finishOutput(output_);
    // The output was made over file_, so it is closed before the file is discarded or closed.
    release();
    if (!ok) file_.discard();
    return ok && file_.close();
  }

  int64 bitRate() const { return bitRate_; }
  int64 frameDuration() const { return frameDuration_; }

private:
  // Common exit for a failed open: returns false so that callers can return it directly.
  bool initFailed() {
    Logger::Write(LogLevel::Fail, u"failed: initializeSinkWriter()");
    release();
    // A writer that failed to open leaves no file.
    file_.discard();
    return false;
  }
  // Undoes open in reverse: the encoder before the output it is attached to, the shutdown last.
  // Each step checks its own pointer or flag, so this works after a partial open and does nothing
  // the second time.
  void release() {
    if (encoder_) functions_->closeVideoEncoder(encoder_);
    encoder_ = nullptr;
    if (output_) functions_->closeOutput(output_);
    output_ = nullptr;
    if (started_ && functions_->offers(pm::EntryPoint::Shutdown)) functions_->shutdown();
    started_ = false;
  }

  MFFunctions functions_ = nullptr;
  int64 bitRate_ = 0;
  int64 frameDuration_ = 0;
  Size padded_{};
  BinaryWriter file_;
  pm::OutputIO io_{};
  pm::Output* output_ = nullptr;
  pm::VideoEncoder* encoder_ = nullptr;
  std::vector<Color> pixels_;
  std::vector<uint8> packetUnused_;
  bool keyUnused_ = false;
  bool started_ = false;
};

} // namespace

class VideoWriter::CVideoWriter {
public:
  bool open(const FilePath& path, const Size& size, int32 codec, FrameRate rate) {
    // Destroying the old backend closes a recording still open, before the new one touches its
    // path. This happens even when the codec is then refused.
    backend_.reset();
    if (codec < 0) return false;
    if (codec > 6) {
      auto mf = std::make_unique<MFVideoWriter>();
      const bool ok = mf->open(path, size, codec, rate);
      // Kept even when the open failed; its opened_ is still false, so isOpened, writeFrame and
      // close all give false.
      backend_ = std::move(mf);
      return ok;
    }
    auto avi = std::make_unique<AVIVideoWriter>();
    const bool ok = avi->open(path, size, codec, rate);
    backend_ = std::move(avi);
    return ok;
  }
  bool close() { return backend_ && backend_->close(); }
  bool isOpened() const { return backend_ && backend_->opened(); }
  Size size() const { return backend_ ? backend_->size() : Size{0, 0}; }
  bool writeFrame(const Image& image) { return backend_ && backend_->writeFrame(image); }

private:
  std::unique_ptr<VideoBackend> backend_;
};

// Created here, so the methods below forward without a null check; before the first open it has no
// backend and reports a 0 x 0 size.
VideoWriter::VideoWriter() : pImpl(std::make_shared<CVideoWriter>()) {}

bool VideoWriter::open(const FilePath& path, const Size& size, int32 codec, FrameRate rate) {
  return pImpl->open(path, size, codec, rate);
}
bool VideoWriter::close() { return pImpl->close(); }
bool VideoWriter::isOpened() const { return pImpl->isOpened(); }
Size VideoWriter::size() const { return pImpl->size(); }
bool VideoWriter::writeFrame(const Image& image) { return pImpl->writeFrame(image); }

} // namespace tlv
