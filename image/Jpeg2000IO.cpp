/*
 * Converts between JPEG 2000 files in the JP2 container and RGBA images with OpenJPEG, working on
 * memory buffers at both ends. Decode reads all input into a vector, exposes it through the Source
 * callbacks, checks the header and then reduces the samples to bytes. Encode fills four 8-bit
 * components, lets the codec write into a Sink and passes the finished bytes to the writer in one
 * call. The deleters release the library objects on early returns, and a stream must go before the
 * buffer it points into.
 */
#include "image/Jpeg2000IO.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <openjpeg.h>

#include "image/Image.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"
#include "io/ReadAll.hpp"

namespace tlv::jpeg2000IO {

namespace {

// The file-format codes of the parameter blocks.
constexpr int FormatJP2 = 1;

struct CodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
using Codec = std::unique_ptr<opj_codec_t, CodecDeleter>;

struct StreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
using Stream = std::unique_ptr<opj_stream_t, StreamDeleter>;

struct ImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using OpjImage = std::unique_ptr<opj_image_t, ImageDeleter>;

void quiet(const char*, void*) {}

// OpenJPEG reports through these handlers; failures still show in the return values, so its
// messages are dropped.
void silence(opj_codec_t* codec) {
  opj_set_error_handler(codec, quiet, nullptr);
  opj_set_warning_handler(codec, quiet, nullptr);
  opj_set_info_handler(codec, quiet, nullptr);
}

// A read stream over bytes in memory.
struct Source {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos;
};

OPJ_SIZE_T sourceRead(void* dst, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<Source*>(user);
  // OpenJPEG takes -1, cast to its unsigned size, as the end of the data. With 10 bytes and pos 8,
  // a request for 4 returns 2 and the next returns -1.
  if (s->pos >= s->size) return static_cast<OPJ_SIZE_T>(-1);
  const std::size_t n = std::min<std::size_t>(count, s->size - s->pos);
  std::memcpy(dst, s->data + s->pos, n);
  s->pos += n;
  return n;
}

OPJ_OFF_T sourceSkip(OPJ_OFF_T count, void* user) {
  auto* s = static_cast<Source*>(user);
  // Going back before the start fails. Going past the end stops there and returns the distance
  // covered: with size 100 and pos 90, a skip of 20 returns 10.
  if (count < 0) {
    if (static_cast<std::size_t>(-count) > s->pos) return -1;
  } else if (static_cast<uint64>(count) > s->size - s->pos) {
    const auto skipped = static_cast<OPJ_OFF_T>(s->size - s->pos);
    s->pos = s->size;
    return skipped;
  }
  s->pos = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(s->pos) + count);
  return count;
}

OPJ_BOOL sourceSeek(OPJ_OFF_T pos, void* user) {
  auto* s = static_cast<Source*>(user);
  if (pos < 0 || static_cast<uint64>(pos) > s->size) return OPJ_FALSE;
  s->pos = static_cast<std::size_t>(pos);
  return OPJ_TRUE;
}

// A write stream into a growing buffer; the encoder seeks back to fill in box lengths.
struct Sink {
  std::vector<unsigned char> bytes;
  std::size_t pos = 0;
};

OPJ_SIZE_T sinkWrite(void* src, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<Sink*>(user);
  // Grows just when the write passes the end, so after a seek back, 4 bytes at pos 10 of 100
  // replace old ones and the size stays 100.
  if (s->pos + count > s->bytes.size()) s->bytes.resize(s->pos + count);
  std::memcpy(s->bytes.data() + s->pos, src, count);
  s->pos += count;
  return count;
}

OPJ_OFF_T sinkSkip(OPJ_OFF_T count, void* user) {
  auto* s = static_cast<Sink*>(user);
  if (count < 0 && static_cast<std::size_t>(-count) > s->pos) return -1;
  s->pos = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(s->pos) + count);
  // A gap left by skipping forward is filled with zeros, so pos stays within the buffer.
  if (s->pos > s->bytes.size()) s->bytes.resize(s->pos);
  return count;
}

OPJ_BOOL sinkSeek(OPJ_OFF_T pos, void* user) {
  auto* s = static_cast<Sink*>(user);
  if (pos < 0) return OPJ_FALSE;
  s->pos = static_cast<std::size_t>(pos);
  if (s->pos > s->bytes.size()) s->bytes.resize(s->pos);
  return OPJ_TRUE;
}

// One sample to a byte: the dropped low bits round half up, and the result saturates at 255
// (a full-scale 16-bit sample would otherwise round up to 256 and wrap to 0).
inline uint8 toByte(int32 sample, int64 offset, uint32 shift) {
  // The sum is 64-bit because an int32 sample plus its offset can exceed the int32 range. With
  // shift 8, 4736 is 18 * 256 + 128: it shifts to 18, bit 7 is set, and the result is 19.
  const int64 v = static_cast<int64>(sample) + offset;
  if (v <= 0) return 0;
  int64 byte = v >> shift;
  if (shift > 0 && ((v >> (shift - 1)) & 1) != 0) ++byte;
  return static_cast<uint8>(std::min<int64>(byte, 255));
}

} // namespace

Image Decode(IReader& reader) {
  std::vector<unsigned char> bytes;
  if (!detail::readAll(reader, bytes) || bytes.empty()) return {};

  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  parameters.decod_format = FormatJP2;
  Codec codec(opj_create_decompress(OPJ_CODEC_JP2));
  if (!codec) return {};
  silence(codec.get());
  if (!opj_setup_decoder(codec.get(), &parameters)) return {};
  // A truncated codestream is an error, not a partly decoded picture.
  opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);

  Source source{bytes.data(), bytes.size(), 0};
  Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  if (!stream) return {};
  // No free function is given: source stays a local of this function, declared before stream so
  // that it outlives it.
  opj_stream_set_user_data(stream.get(), &source, nullptr);
  opj_stream_set_user_data_length(stream.get(), bytes.size());
  opj_stream_set_read_function(stream.get(), sourceRead);
  opj_stream_set_skip_function(stream.get(), sourceSkip);
  opj_stream_set_seek_function(stream.get(), sourceSeek);

  opj_image_t* header = nullptr;
  const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
  // Takes ownership before the result is tested, so a header allocated by a failing call is
  // released too.
  OpjImage image(header);
  if (!headerRead || !image) return {};

  // The size is checked on the header, before any sample is decoded.
  if (image->x0 != 0 || image->y0 != 0 || image->x1 == 0 || image->y1 == 0 ||
      image->x1 > static_cast<OPJ_UINT32>(Image::MaxSide) || image->y1 > static_cast<OPJ_UINT32>(Image::MaxSide) ||
      image->numcomps == 0) {
    return {};
  }
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get())) {
    return {};
  }
  stream.reset();
  bytes = {};

  const uint32 width = image->x1;
  const uint32 height = image->y1;
  // With one or two components the first is used for red, green and blue alike; from three on, the
  // first three are used. Further components, such as alpha, are ignored and the result is opaque.
  const uint32 used = image->numcomps >= 3 ? 3 : 1;
  const opj_image_comp_t* comps[3] = {};
  int64 offsets[3] = {};
  uint32 shifts[3] = {};
  for (uint32 c = 0; c < 3; ++c) {
    const opj_image_comp_t& comp = image->comps[c < used ? c : 0];
    // The copy loop indexes all three arrays with one counter up to width * height, so subsampled
    // components are refused.
    if (!comp.data || comp.w != width || comp.h != height || comp.dx != 1 || comp.dy != 1 || comp.prec == 0 ||
        comp.prec > 31) {
      return {};
    }
    comps[c] = &comp;
    // A 12-bit sample loses 4 bits; a signed 8-bit one gets offset 128, which maps -128 ... 127 to
    // 0 ... 255.
    shifts[c] = comp.prec > 8 ? comp.prec - 8 : 0;
    offsets[c] = comp.sgnd ? (int64{1} << (comp.prec - 1)) : 0;
  }

  Image result(static_cast<int32>(width), static_cast<int32>(height));
  Color* out = result.data();
  const std::size_t count = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = Color(toByte(comps[0]->data[i], offsets[0], shifts[0]), toByte(comps[1]->data[i], offsets[1], shifts[1]),
                   toByte(comps[2]->data[i], offsets[2], shifts[2]), 255);
  }
  return result;
}

bool Encode(const Image& image, IWriter& writer, double rate) {
  if (image.isEmpty()) return false;
  rate = std::clamp(rate, 0.0, 1000.0);
  const auto width = static_cast<OPJ_UINT32>(image.width());
  const auto height = static_cast<OPJ_UINT32>(image.height());

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  // A rate is a compression ratio, so 10 asks for about a tenth of the raw size; cp_disto_alloc
  // makes the encoder allocate by it.
  parameters.tcp_rates[0] = static_cast<float>(rate);
  parameters.cp_disto_alloc = 1;
  parameters.cod_format = FormatJP2;
  parameters.tcp_mct = 1;
  // Small pictures cannot hold the default number of resolution levels.
  const OPJ_UINT32 shortSide = std::min(width, height);
  // Halving numresolution - 1 times must leave at least 1 pixel. From 6 levels, a short side of 10
  // gives 32 and 16, both too large, then 8, so 4 levels remain.
  while (parameters.numresolution > 1 && (OPJ_UINT32{1} << (parameters.numresolution - 1)) > shortSide) {
    --parameters.numresolution;
  }

  opj_image_cmptparm_t componentParameters[4];
  std::memset(componentParameters, 0, sizeof(componentParameters));
  for (auto& p : componentParameters) {
    p.dx = 1;
    p.dy = 1;
    p.w = width;
    p.h = height;
    p.prec = 8;
    p.sgnd = 0;
  }
  OpjImage opjImage(opj_image_create(4, componentParameters, OPJ_CLRSPC_SRGB));
  if (!opjImage) return false;
  opjImage->x0 = 0;
  opjImage->y0 = 0;
  opjImage->x1 = width;
  opjImage->y1 = height;
  opjImage->comps[3].alpha = 1;
  const Color* pixels = image.data();
  const std::size_t count = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < count; ++i) {
    opjImage->comps[0].data[i] = pixels[i].r;
    opjImage->comps[1].data[i] = pixels[i].g;
    opjImage->comps[2].data[i] = pixels[i].b;
    opjImage->comps[3].data[i] = pixels[i].a;
  }

  Codec codec(opj_create_compress(OPJ_CODEC_JP2));
  if (!codec) return false;
  silence(codec.get());
  if (!opj_setup_encoder(codec.get(), &parameters, opjImage.get())) return false;

  Sink sink;
  {
    // The inner scope destroys the stream before sink is read.
    Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream) return false;
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), sinkWrite);
    opj_stream_set_skip_function(stream.get(), sinkSkip);
    opj_stream_set_seek_function(stream.get(), sinkSeek);
    if (!opj_start_compress(codec.get(), opjImage.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get())) {
      return false;
    }
  }
  if (sink.bytes.empty()) return false;
  // A short write counts as failure; nothing reaches the writer before encoding has succeeded.
  return writer.write(sink.bytes.data(), sink.bytes.size()) == sink.bytes.size();
}

} // namespace tlv::jpeg2000IO
