/*
 * Adapts a BinaryWriter to the media layer's callback struct; the writer travels as the opaque
 * pointer, so the lambdas capture nothing.
 */
#include "media/WriterOutput.hpp"

namespace tlv {

platform::media::OutputIO outputOver(BinaryWriter& writer) {
  namespace media = platform::media;
  media::OutputIO io;
  io.opaque = &writer;
  io.write = [](void* opaque, const std::uint8_t* src, int size) {
    auto& w = *static_cast<BinaryWriter*>(opaque);
    // A negative size fails before the cast could make it huge, and a short write counts as
    // failure.
    return size >= 0 && w.write(src, static_cast<std::size_t>(size)) == static_cast<std::size_t>(size);
  };
  io.seek = [](void* opaque, std::int64_t offset, media::SeekOrigin origin) -> std::int64_t {
    auto& w = *static_cast<BinaryWriter*>(opaque);
    int64 target = 0;
    switch (origin) {
    // Only reports the length; the position stays put and offset is ignored.
    case media::SeekOrigin::Size: return w.size();
    case media::SeekOrigin::Begin: target = offset; break;
    case media::SeekOrigin::Current: target = w.getPos() + offset; break;
    case media::SeekOrigin::End: target = w.size() + offset; break;
    }
    return w.setPos(target) ? w.getPos() : -1;
  };
  return io;
}

} // namespace tlv
