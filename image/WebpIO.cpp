/*
 * Converts between WebP data and RGBA pixels through libwebp. Decode loads the whole source, reads
 * its features for the size, then points the decoder's output at the image's own memory. Encode
 * imports the pixels into a libwebp picture and streams the result to the writer through a
 * callback. Quality decides between the lossless and the lossy path, which configure the encoder
 * separately and meet again at validation.
 */
#include "image/WebpIO.hpp"

#include <algorithm>
#include <vector>

#include <webp/decode.h>
#include <webp/encode.h>

#include "image/Image.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"
#include "io/ReadAll.hpp"

namespace tlv::webpIO {

namespace {

class DecoderOutput {
public:
  explicit DecoderOutput(WebPDecBuffer& buffer) : buffer_(buffer) {}
  // Releases what libwebp allocated for the output. Once is_external_memory is set the pixels
  // belong to the image, and this call leaves them alone.
  ~DecoderOutput() { WebPFreeDecBuffer(&buffer_); }
  DecoderOutput(const DecoderOutput&) = delete;
  DecoderOutput& operator=(const DecoderOutput&) = delete;

private:
  WebPDecBuffer& buffer_;
};

class Picture {
public:
  Picture() { valid_ = WebPPictureInit(&picture_) != 0; }
  ~Picture() { WebPPictureFree(&picture_); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool valid() const { return valid_; }
  WebPPicture* get() { return &picture_; }

private:
  WebPPicture picture_;
  bool valid_ = false;
};

// Returning 0 makes libwebp stop, so a short write ends the encoding at once and WebPEncode
// reports failure.
int writeCallback(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* writer = static_cast<IWriter*>(picture->custom_ptr);
  return writer->write(data, size) == size ? 1 : 0;
}

} // namespace

Image Decode(IReader& reader) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return {};
  config.output.colorspace = MODE_RGBA;
  config.options.use_threads = 1;
  DecoderOutput output(config.output);

  if (!reader.isOpened()) return {};
  std::vector<unsigned char> bytes;
  if (!detail::readAll(reader, bytes) || bytes.empty()) return {};

  if (WebPGetFeatures(bytes.data(), bytes.size(), &config.input) != VP8_STATUS_OK) return {};
  // The size is refused before anything is decoded or allocated.
  if (config.input.width <= 0 || config.input.height <= 0 || config.input.width > Image::MaxSide ||
      config.input.height > Image::MaxSide) {
    return {};
  }

  // Decoded straight into the image's pixels.
  Image image(config.input.width, config.input.height);
  // Has to be set before WebPDecode, or libwebp would allocate its own output and the image would
  // stay unfilled. Stride and size give the decoder its bounds: a width of 100 means 400 bytes per
  // row.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(image.data());
  config.output.u.RGBA.stride = image.width() * 4;
  config.output.u.RGBA.size = image.sizeBytes();
  if (WebPDecode(bytes.data(), bytes.size(), &config) != VP8_STATUS_OK) return {};
  if (config.output.width != image.width() || config.output.height != image.height()) return {};
  return image;
}

bool Encode(const Image& image, IWriter& writer, double quality, int32 effort) {
  if (image.isEmpty()) return false;
  quality = std::clamp(quality, 0.0, 100.0);

  Picture picture;
  WebPConfig config;
  if (!picture.valid() || !WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f)) return false;
  WebPPicture* pic = picture.get();
  pic->width = image.width();
  pic->height = image.height();
  const auto* rgba = reinterpret_cast<const uint8_t*>(image.data());

  // Tested after the clamp, so 150 is lossless as well, while 99.9 is lossy. Effort has no
  // influence on this path.
  if (quality == 100.0) {
    // Must come before the import, which otherwise converts the pixels to YUV with reduced colour
    // resolution and loses the exact values.
    pic->use_argb = 1;
    config.lossless = 1;
    config.thread_level = 1;
    // Transparent pixels keep their colour, so the file decodes to the same pixels.
    config.exact = 1;
    if (!WebPPictureImportRGBA(pic, rgba, image.width() * 4)) return false;
  } else {
    if (!WebPPictureImportRGBA(pic, rgba, image.width() * 4)) return false;
    // The preset overwrites the whole configuration, so thread_level and the effort settings have
    // to follow it.
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(quality))) return false;
    config.thread_level = 1;
    // Effort 0 selects the quickest method and 2 the most thorough; 3 adds ten analysis passes to
    // that. Effort 1 and unknown values keep the preset's method.
    switch (effort) {
    case 0: config.method = 0; break;
    case 2: config.method = 6; break;
    case 3:
      config.method = 6;
      config.pass = 10;
      break;
    default: break;
    }
  }
  if (!WebPValidateConfig(&config)) return false;

  pic->writer = writeCallback;
  pic->custom_ptr = &writer;
  return WebPEncode(&config, pic) != 0;
}

} // namespace tlv::webpIO
