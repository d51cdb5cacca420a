/*
 * Routes GIF reading and saving to the engine's GDI+ object when one is available, and otherwise
 * to the free imaging functions or the built-in encoder.
 */
#include "image/GifIO.hpp"

#include "image/CGDIPlus.hpp"
#include "image/Image.hpp"
#include "io/IReader.hpp"
#include "io/SaveWhole.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::gifIO {

Image Decode(IReader& reader) {
  if (ITalvoGDIPlus* imaging = TalvoEngine::GetGDIPlus()) return imaging->decode(reader);
  return detail::decodeWithImaging(reader);
}

bool Save(const Image& image, const FilePath& path, bool useGDIPlus) {
  if (image.isEmpty()) return false;
  if (useGDIPlus) {
    if (ITalvoGDIPlus* imaging = TalvoEngine::GetGDIPlus()) return imaging->saveGIF(path, image);
    return detail::saveWithImaging(platform::imaging::EncoderId::GIF, path, image);
  }
  return detail::saveWhole(path, [&](IWriter& writer) {
    // Shared by the three calls below, which must run in this order; the && chain stops at the
    // first failure and hands it to saveWhole.
    EncoderState state;
    state.file = &writer;
    const auto* pixels = reinterpret_cast<const uint8*>(image.data());
    return WriteHeader(state, image.width(), image.height(), false) &&
           EncodeFrame(state, pixels, image.width(), image.height(), 0, 1, 8, false) && WriteTrailer(state);
  });
}

} // namespace tlv::gifIO
