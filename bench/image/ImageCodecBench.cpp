// Decoding and encoding a 1920 x 1080 picture as PNG and JPEG: through tlv::Image, and by the
// library calls alone on the same bytes. The pairs should take about the same time.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>
#include <turbojpeg.h>

#include "image/Image.hpp"
#include "io/ByteArray.hpp"

namespace {

using tlv::Color;
using tlv::Image;
using Bytes = std::vector<unsigned char>;

// Compares the engine's Image class with direct libpng and TurboJPEG calls on one generated
// picture. The picture and its PNG and JPEG encodings are function-local statics, built on first
// use and then shared, so both sides of a decoding pair read identical bytes. The benchmarks fetch
// them before their loops, which keeps the preparation out of the measured time. The encoding
// pairs start from the same Image and use matching settings.
constexpr int Width = 1920;
constexpr int Height = 1080;

// Smooth gradients with mild noise, like a rendered frame or a photo.
const Image& Picture() {
  static const Image picture = [] {
    Image image(Width, Height);
    // The fixed seed gives the same noise, and so the same compressed sizes, in every run.
    unsigned state = 12345;
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        // The unsigned arithmetic wraps by definition, and the next line takes three bits from the
        // upper half, giving noise from 0 to 7.
        state = state * 1103515245u + 12345u;
        const int n = static_cast<int>((state >> 16) & 7);
        // The mask wraps sums above 255 instead of clamping them: at x = 1919 the gradient is 254,
        // and noise of 7 gives 261, stored as 5.
        image[y][x] = Color(static_cast<tlv::uint8>((x * 255 / Width + n) & 255),
                            static_cast<tlv::uint8>((y * 255 / Height + n) & 255),
                            static_cast<tlv::uint8>(((x + y) / 12 + n) & 255), 255);
      }
    }
    return image;
  }();
  return picture;
}

Bytes ToBytes(const tlv::ByteArray& bytes) { return Bytes(bytes.data(), bytes.data() + bytes.size()); }

const Bytes& PngFile() {
  // The 248 is the same filter value that RawPngEncode hands to libpng, so the two encoders do
  // comparable work.
  static const Bytes bytes = ToBytes(Picture().encodePNG(248));
  return bytes;
}

const Bytes& JpegFile() {
  static const Bytes bytes = ToBytes(Picture().encodeJPEG(90));
  return bytes;
}

// libpng alone: the same transformations, from memory.
struct MemorySource {
  // Borrowed, not owned: the vector must outlive the read.
  const Bytes* bytes;
  // Offset of the next byte to hand to libpng.
  std::size_t pos;
};

bool RawPngDecode(const Bytes& file, std::vector<Color>& pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemorySource source{&file, 0};
  // Sized by the constant, which fits because the file is made from a picture of that height. It
  // is built before the jump point below, so the failure return still frees it.
  std::vector<png_bytep> rows(Height);
  // With no error handler given, libpng reports a failure by jumping back here, where the
  // structures are released and false is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, [](png_structp p, png_bytep dst, png_size_t n) {
    auto* s = static_cast<MemorySource*>(png_get_io_ptr(p));
    std::memcpy(dst, s->bytes->data() + s->pos, n);
    s->pos += n;
  });
  png_read_info(png, info);
  // Has to come before png_read_update_info, which fixes the transformations and the row layout.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  pixels.resize(static_cast<std::size_t>(w) * h);
  // The row pointers lead straight into the pixel vector, so it must not be resized until the read
  // has finished.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels.data() + y * w);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool RawPngEncode(const Image& image, Bytes& out) {
  // Clearing keeps the capacity, so repeated calls with the same vector seldom need to grow it.
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // libpng hands over the compressed data in pieces, which the callback appends; the last null
  // means there is no flush function.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, Width, Height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The filter choice must be set before the first row is written.
  png_set_filter(png, 0, 248);
  png_write_info(png, info);
  for (int y = 0; y < Height; ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(image[y]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

void PngDecode_Image(benchmark::State& state) {
  const Bytes& file = PngFile();
  for (auto _ : state) {
    tlv::ByteArray reader(file.data(), file.size());
    Image image(reader);
    benchmark::DoNotOptimize(image.data());
  }
}

void PngDecode_Libpng(benchmark::State& state) {
  const Bytes& file = PngFile();
  for (auto _ : state) {
    // Declared inside the loop so that allocating the pixels is part of the measured time, as it
    // is when an Image is built in each pass.
    std::vector<Color> pixels;
    RawPngDecode(file, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void PngEncode_Image(benchmark::State& state) {
  const Image& image = Picture();
  for (auto _ : state) {
    tlv::ByteArray bytes = image.encodePNG(248);
    benchmark::DoNotOptimize(bytes.data());
  }
}

void PngEncode_Libpng(benchmark::State& state) {
  const Image& image = Picture();
  Bytes out;
  for (auto _ : state) {
    RawPngEncode(image, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void JpegDecode_Image(benchmark::State& state) {
  const Bytes& file = JpegFile();
  for (auto _ : state) {
    tlv::ByteArray reader(file.data(), file.size());
    Image image(reader);
    benchmark::DoNotOptimize(image.data());
  }
}

void JpegDecode_TurboJPEG(benchmark::State& state) {
  const Bytes& file = JpegFile();
  for (auto _ : state) {
    // As the engine does: a copy of the source, a handle per call, an image-sized buffer.
    Bytes source(file);
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    tjDecompressHeader3(handle, source.data(), source.size(), &w, &h, &subsampling, &colorspace);
    std::vector<Color> pixels(static_cast<std::size_t>(w) * h);
    // The pitch is w * 4 bytes, 7680 for a width of 1920, because rows lie next to each other
    // without padding.
    tjDecompress2(handle, source.data(), source.size(), reinterpret_cast<unsigned char*>(pixels.data()), w, w * 4, h,
                  TJPF_RGBX, 0);
    tjDestroy(handle);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void JpegEncode_Image(benchmark::State& state) {
  const Image& image = Picture();
  for (auto _ : state) {
    tlv::ByteArray bytes = image.encodeJPEG(90);
    benchmark::DoNotOptimize(bytes.data());
  }
}

void JpegEncode_TurboJPEG(benchmark::State& state) {
  const Image& image = Picture();
  for (auto _ : state) {
    tjhandle handle = tjInitCompress();
    // A null pointer and zero size let TurboJPEG allocate the output itself, so the buffer has to
    // go back through tjFree.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // RGBX makes the encoder skip the fourth byte, so alpha plays no part. Quality 90 matches the
    // call through Image.
    tjCompress2(handle, reinterpret_cast<const unsigned char*>(image.data()), Width, Width * 4, Height, TJPF_RGBX, &out,
                &size, TJSAMP_420, 90, 0);
    Bytes bytes(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    benchmark::DoNotOptimize(bytes.data());
  }
}

BENCHMARK(PngDecode_Image)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecode_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncode_Image)->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncode_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecode_Image)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecode_TurboJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncode_Image)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncode_TurboJPEG)->Unit(benchmark::kMillisecond);

} // namespace
