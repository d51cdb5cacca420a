/*
 * Builds PNG, JPEG, WebP and JP2 files in memory by calling libpng, TurboJPEG, libwebp and
 * OpenJPEG directly, and returns them as byte vectors. The writers share no state: each drives its
 * library in the order that library needs, gathers the output and frees the library's objects
 * before returning. PNG and JP2 bytes arrive through callbacks that write into a local buffer,
 * while JPEG and WebP come back as one block allocated by the library, which is copied and then
 * freed.
 */
#pragma once
// Files written with the libraries' own calls: the shapes our encoders never produce
// (palettes, 16-bit samples, gamma, oversized pictures, odd JPEG 2000 layouts).
#include <cstring>
#include <functional>
#include <vector>

#include <openjpeg.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>

namespace tlv::test {

using Bytes = std::vector<unsigned char>;

// The defaults give a valid 1 by 1 RGBA header but no pixels. The caller must supply at least
// height rows, each long enough for the width, depth and colour type, because libpng reads them
// through bare pointers with no length.
struct PngSpec {
  png_uint_32 width = 1;
  png_uint_32 height = 1;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<png_color> palette;
  std::vector<png_byte> trns;
  double gamma = 0.0; // 0: no gAMA chunk
  // Raw rows as they go into the file.
  std::vector<Bytes> rows;
};

inline Bytes WritePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        // libpng hands the file over in pieces, so each call appends to the vector registered
        // above as the io pointer.
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType, spec.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The optional chunks must be set before png_write_info, which is the call that puts them into
  // the file ahead of the pixels.
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.trns.empty()) png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
  if (spec.gamma > 0.0) png_set_gAMA(png, info, spec.gamma);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const Bytes& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A plain RGBA PNG of a size our encoder refuses to make.
inline Bytes WriteWidePng(png_uint_32 width, png_uint_32 height) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  // Alpha is 0x7F like the colours, so the picture is half transparent. The width is widened
  // before the multiplication so that the row length cannot wrap at 32 bits.
  spec.rows.assign(height, Bytes(static_cast<std::size_t>(width) * 4, 0x7F));
  return WritePng(spec);
}

inline Bytes WriteJpeg(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3, 0x40);
  tjhandle handle = tjInitCompress();
  // A null pointer with size 0 makes tjCompress2 allocate the output itself, which is why tjFree
  // releases it after the copy.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, pixels.data(), width, width * 3, height, TJPF_RGB, &out, &size, TJSAMP_444, 80, 0);
  Bytes bytes(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

inline Bytes WriteWebp(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0x33);
  uint8_t* out = nullptr;
  // The return value is the file size, and 0 on failure, in which case the result is an empty
  // vector.
  const size_t size = WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

struct Jp2Component {
  OPJ_UINT32 prec = 8;
  bool sgnd = false;
  OPJ_UINT32 dx = 1;
  OPJ_UINT32 dy = 1;
};

namespace detail {
struct Jp2Sink {
  Bytes bytes;
  std::size_t pos = 0;
};
} // namespace detail

// A lossless JP2 whose component c holds sample(c, i) at index i of its own grid.
inline Bytes WriteJp2(OPJ_UINT32 width, OPJ_UINT32 height, const std::vector<Jp2Component>& components,
                      const std::function<OPJ_INT32(std::size_t, std::size_t)>& sample) {
  std::vector<opj_image_cmptparm_t> params(components.size());
  for (std::size_t c = 0; c < components.size(); ++c) {
    std::memset(&params[c], 0, sizeof(params[c]));
    params[c].dx = components[c].dx;
    params[c].dy = components[c].dy;
    // Rounds up, so a partly covered last column still gets a sample: width 5 with dx 2 gives (5 +
    // 2 - 1) / 2 = 3.
    params[c].w = (width + components[c].dx - 1) / components[c].dx;
    params[c].h = (height + components[c].dy - 1) / components[c].dy;
    params[c].prec = components[c].prec;
    params[c].sgnd = components[c].sgnd ? 1 : 0;
  }
  const OPJ_COLOR_SPACE space = components.size() >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(params.size()), params.data(), space);
  // opj_image_create does not work out the extent on the reference grid, so it is set by hand
  // before the encoder is set up.
  image->x1 = width;
  image->y1 = height;
  for (std::size_t c = 0; c < components.size(); ++c) {
    const std::size_t n = static_cast<std::size_t>(image->comps[c].w) * image->comps[c].h;
    for (std::size_t i = 0; i < n; ++i) image->comps[c].data[i] = sample(c, i);
  }
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  // Rate 0 in a single layer keeps all the data, which makes the file lossless.
  parameters.tcp_rates[0] = 0;
  parameters.cp_disto_alloc = 1;
  // One resolution means no wavelet decomposition, so even a 1 by 1 image is large enough.
  parameters.numresolution = 1;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
  opj_setup_encoder(codec, &parameters, image);
  detail::Jp2Sink sink;
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  opj_stream_set_user_data(stream, &sink, nullptr);
  opj_stream_set_write_function(stream, [](void* src, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
    auto* s = static_cast<detail::Jp2Sink*>(user);
    // The sink behaves like a seekable file: it grows only when a write passes its end. With 100
    // bytes held and pos 40, writing 8 bytes replaces bytes 40 to 47, as happens when a length is
    // filled in after a seek back.
    if (s->pos + n > s->bytes.size()) s->bytes.resize(s->pos + n);
    std::memcpy(s->bytes.data() + s->pos, src, n);
    s->pos += n;
    return n;
  });
  opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* user) -> OPJ_OFF_T {
    auto* s = static_cast<detail::Jp2Sink*>(user);
    s->pos += static_cast<std::size_t>(n);
    // Moving past the end fills the gap with zeros, so pos never lies beyond the buffer.
    if (s->pos > s->bytes.size()) s->bytes.resize(s->pos);
    return n;
  });
  opj_stream_set_seek_function(stream, [](OPJ_OFF_T p, void* user) -> OPJ_BOOL {
    auto* s = static_cast<detail::Jp2Sink*>(user);
    s->pos = static_cast<std::size_t>(p);
    if (s->pos > s->bytes.size()) s->bytes.resize(s->pos);
    return OPJ_TRUE;
  });
  const bool ok =
      opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  // A failure in any of the three steps gives an empty vector instead of a partial file.
  return ok ? sink.bytes : Bytes();
}

} // namespace tlv::test
