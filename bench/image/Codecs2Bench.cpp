// The engine's own encoders and block decoder on pictures of typical sizes, and one GIF frame
// above 16.9 million pixels.
#include <benchmark/benchmark.h>

#include "image/DdsIO.hpp"
#include "image/GifEncoder.hpp"
#include "image/Image.hpp"
#include "io/ByteArray.hpp"
#include "io/MemoryWriter.hpp"

namespace {

// Times the engine's GIF encoder and its DDS encode and decode on synthetic pictures held in
// memory. Each benchmark builds its picture once, ahead of the timed loop, and every iteration
// writes into a new MemoryWriter, so output doesn't pile up from one pass to the next. The GIF
// loops pass one encoder state through header, frame and trailer, in that order. Rates are
// reported in pixels.
tlv::Image Picture(int32_t width, int32_t height) {
  tlv::Image image(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      image[y][x] = tlv::Color(uint8_t(x * 255 / width), uint8_t(y * 255 / height), uint8_t((x ^ y) & 0xFF), 255);
  return image;
}

void GifFrame(benchmark::State& state) {
  const int32_t side = int32_t(state.range(0));
  const bool dither = state.range(1) != 0;
  const tlv::Image image = Picture(side, side);
  for (auto _ : state) {
    tlv::MemoryWriter writer;
    tlv::gifIO::EncoderState encoder;
    encoder.file = &writer;
    tlv::gifIO::WriteHeader(encoder, image.width(), image.height(), false);
    tlv::gifIO::EncodeFrame(encoder, reinterpret_cast<const uint8_t*>(image.data()), image.width(), image.height(), 0,
                            1, 8, dither);
    tlv::gifIO::WriteTrailer(encoder);
    benchmark::DoNotOptimize(writer.size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(image.numPixels()));
}
BENCHMARK(GifFrame)->Args({512, 0})->Args({512, 1})->Args({2048, 0})->Unit(benchmark::kMillisecond);

void GifFrameAbove16M(benchmark::State& state) {
  // 4200 x 4100 is 17,220,000 pixels, which is more than 2^24 (16,777,216).
  const tlv::Image image = Picture(4200, 4100);
  for (auto _ : state) {
    tlv::MemoryWriter writer;
    tlv::gifIO::EncoderState encoder;
    encoder.file = &writer;
    tlv::gifIO::WriteHeader(encoder, image.width(), image.height(), false);
    tlv::gifIO::EncodeFrame(encoder, reinterpret_cast<const uint8_t*>(image.data()), image.width(), image.height(), 0,
                            1, 8, false);
    tlv::gifIO::WriteTrailer(encoder);
    benchmark::DoNotOptimize(writer.size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(image.numPixels()));
}
// The fixed single iteration stops the library from repeating this large frame until its timing
// settles.
BENCHMARK(GifFrameAbove16M)->Iterations(1)->Unit(benchmark::kMillisecond);

void DdsBlocks(benchmark::State& state) {
  const auto format = tlv::DDSFormat(state.range(0));
  const tlv::Image image = Picture(1024, 1024);
  tlv::MemoryWriter writer;
  tlv::ddsIO::Encode(image, writer, format);
  // The decode half reads these bytes, made once here; the encode half of the loop writes to its
  // own writer.
  tlv::ByteArray file = writer.retrieve();
  for (auto _ : state) {
    tlv::MemoryWriter out;
    benchmark::DoNotOptimize(tlv::ddsIO::Encode(image, out, format));
    // The same array is decoded in every iteration, so its position goes back to the start first.
    file.setPos(0);
    benchmark::DoNotOptimize(tlv::ddsIO::Decode(file).data());
  }
  // A pixel counts once per iteration although it is both encoded and decoded.
  state.SetItemsProcessed(state.iterations() * int64_t(image.numPixels()));
}
BENCHMARK(DdsBlocks)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
