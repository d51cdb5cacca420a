// PNG through libpng and MP3 through LAME, both into memory.
#include <lame/lame.h>
#include <png.h>

#include <csetjmp>
#include <memory>

#include "GameData.hpp"

namespace gamedata {

namespace {

// Each encoder clears the caller's vector, sets up its library, feeds it the samples and leaves
// the finished file in that vector. PNG bytes arrive through a write callback that appends them,
// while MP3 bytes go straight into a buffer sized beforehand and trimmed afterwards. Failures
// return false with a message, and the vector may then hold partial data, so callers must look at
// the result first.
void appendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void noFlush(png_structp) {}

struct LameDeleter {
  void operator()(lame_global_flags* l) const { lame_close(l); }
};

} // namespace

bool EncodePNG(const Picture& picture, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "libpng could not start";
    return false;
  }
  // libpng reports errors by jumping back here, so this must be set before the calls that write.
  // Both pointers got their values earlier and do not change until the cleanup, so they are still
  // valid after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "libpng refused the picture";
    return false;
  }
  png_set_write_fn(png, &out, &appendBytes, &noFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y)
    png_write_row(png, picture.rgba.data() + static_cast<std::size_t>(y) * picture.width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool EncodeMP3(const Clip& clip, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
  if (!lame) {
    error = "LAME could not start";
    return false;
  }
  lame_global_flags* l = lame.get();
  lame_set_num_channels(l, clip.channels);
  lame_set_in_samplerate(l, SampleRate);
  // Without the output rate LAME may pick an MPEG-2 rate for the lower bitrates.
  lame_set_out_samplerate(l, SampleRate);
  lame_set_mode(l, clip.channels == 1 ? MONO : JOINT_STEREO);
  lame_set_VBR(l, vbr_off);
  lame_set_brate(l, clip.kbps);
  lame_set_error_protection(l, 0);
  // Reserves the first frame for the tag even at a constant bitrate; without it the copy at the
  // end would overwrite sound.
  lame_set_bWriteVbrTag(l, 1);
  lame_set_quality(l, 2);
  if (lame_init_params(l) < 0) {
    error = "LAME refused the settings";
    return false;
  }
  const int frames = static_cast<int>(clip.frames());
  // LAME's worst case is 1.25 bytes per frame plus 7200; the second 7200 leaves room for the
  // flush. One second, 44100 frames, gets 55125 + 14400 = 69525 bytes.
  out.resize(static_cast<std::size_t>(frames) * 5 / 4 + 7200 * 2);
  int n = clip.channels == 2
              ? lame_encode_buffer_interleaved(l, const_cast<short*>(clip.pcm.data()), frames, out.data(),
                                               static_cast<int>(out.size()))
              : lame_encode_buffer(l, clip.pcm.data(), nullptr, frames, out.data(), static_cast<int>(out.size()));
  if (n < 0) {
    error = "LAME failed to encode (" + std::to_string(n) + ")";
    return false;
  }
  // The encoder holds back samples until a frame is full, so the end of the sound comes out only
  // here, right behind the first n bytes.
  const int flushed = lame_encode_flush(l, out.data() + n, static_cast<int>(out.size()) - n);
  if (flushed < 0) {
    error = "LAME failed to flush (" + std::to_string(flushed) + ")";
    return false;
  }
  out.resize(static_cast<std::size_t>(n + flushed));
  // The first frame was left empty for the Info tag, which knows the delay and the padding.
  std::vector<std::uint8_t> tag(8192);
  const std::size_t tagSize = lame_get_lametag_frame(l, tag.data(), tag.size());
  if (tagSize == 0 || tagSize > tag.size() || tagSize > out.size()) {
    error = "LAME gave no Info frame";
    return false;
  }
  std::copy(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tagSize), out.begin());
  return true;
}

} // namespace gamedata
