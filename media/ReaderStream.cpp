/*
 * Turns offset-based reads from a borrowed reader into a stream with its own position, and hands
 * that stream to the media layer as a pair of C-style callbacks. The callbacks go through the
 * public methods and turn their result codes into byte counts, positions or -1. The lock is not
 * recursive, so a method that needs two locked steps must release it before calling the next
 * method.
 */
#include "media/ReaderStream.hpp"

#include <algorithm>

namespace tlv {

HResult ReaderStream::GetCapabilities(uint32* out) const {
  if (!out) return E_Pointer;
  std::lock_guard lock(readerLock_);
  if (!reader_.isOpened()) return E_Handle;
  *out = Capabilities;
  return S_Ok;
}

HResult ReaderStream::GetLength(uint64* out) const {
  if (!out) return E_Pointer;
  std::lock_guard lock(readerLock_);
  *out = static_cast<uint64>(std::max<int64>(reader_.size(), 0));
  return S_Ok;
}

HResult ReaderStream::SetLength(uint64) { return E_NotImpl; }

HResult ReaderStream::GetCurrentPosition(uint64* out) const {
  if (!out) return E_Pointer;
  std::lock_guard lock(readerLock_);
  *out = static_cast<uint64>(position_);
  return S_Ok;
}

HResult ReaderStream::SetCurrentPosition(uint64 pos) {
  // The lambda gives the lock back before Seek takes it again; holding it across the call would
  // deadlock.
  const int64 size = [&] {
    std::lock_guard lock(readerLock_);
    return std::max<int64>(reader_.size(), 0);
  }();
  // Compared as unsigned before the cast, so a huge pos can't turn negative and land at 0. With a
  // length of 100, pos 250 gives 100.
  const int64 target = pos > static_cast<uint64>(size) ? size : static_cast<int64>(pos);
  return Seek(0, target, 0, nullptr);
}

HResult ReaderStream::IsEndOfStream(bool* out) const {
  if (!out) return E_Pointer;
  std::lock_guard lock(readerLock_);
  *out = position_ >= reader_.size();
  return S_Ok;
}

HResult ReaderStream::Read(uint8* buffer, uint32 count, uint32* out) {
  if (!buffer || !out) return E_Pointer;
  std::lock_guard lock(readerLock_);
  if (!reader_.isOpened()) return E_Handle;
  // A negative result from the reader counts as 0 bytes, so a failed read and the end of the data
  // both give S_Ok with nothing read.
  const int64 got = std::max<int64>(reader_.read(buffer, position_, count), 0);
  // The reader's own position follows, as a plain read from it would leave it.
  reader_.setPos(std::min(position_ + got, reader_.size()));
  position_ += got;
  *out = static_cast<uint32>(got);
  return S_Ok;
}

HResult ReaderStream::Write(const uint8*, uint32, uint32*) { return E_NotImpl; }

HResult ReaderStream::Seek(int32 origin, int64 offset, uint32, uint64* out) {
  std::lock_guard lock(readerLock_);
  int64 target = 0;
  if (origin == 0)
    target = offset;
  else if (origin == 1)
    target = position_ + offset;
  else
    return E_InvalidArg;
  // At position 90 of 100, an offset of 20 from the current position stops at 100, and one of -200
  // stops at 0.
  position_ = std::clamp<int64>(target, 0, std::max<int64>(reader_.size(), 0));
  if (out) *out = static_cast<uint64>(position_);
  return S_Ok;
}

HResult ReaderStream::Flush() { return E_NotImpl; }

HResult ReaderStream::Close() {
  std::lock_guard lock(readerLock_);
  // The borrowed reader itself is left open.
  if (reader_.isOpened()) position_ = 0;
  return S_Ok;
}

platform::media::InputIO ReaderStream::io() { return platform::media::InputIO{this, &readCallback, &seekCallback}; }

int ReaderStream::readCallback(void* opaque, std::uint8_t* dst, int size) {
  if (size < 0) return -1;
  uint32 got = 0;
  if (static_cast<ReaderStream*>(opaque)->Read(dst, static_cast<uint32>(size), &got) != S_Ok) return -1;
  return static_cast<int>(got);
}

std::int64_t ReaderStream::seekCallback(void* opaque, std::int64_t offset, platform::media::SeekOrigin origin) {
  using platform::media::SeekOrigin;
  auto& self = *static_cast<ReaderStream*>(opaque);
  uint64 length = 0;
  if (origin == SeekOrigin::Size || origin == SeekOrigin::End) {
    if (self.GetLength(&length) != S_Ok) return -1;
    // A size query returns here and leaves the position alone.
    if (origin == SeekOrigin::Size) return static_cast<std::int64_t>(length);
  }
  uint64 pos = 0;
  HResult r = E_InvalidArg;
  if (origin == SeekOrigin::Begin)
    r = self.Seek(0, offset, 0, &pos);
  else if (origin == SeekOrigin::Current)
    r = self.Seek(1, offset, 0, &pos);
  else if (origin == SeekOrigin::End)
    r = self.Seek(0, static_cast<int64>(length) + offset, 0, &pos);
  // The position returned is the clamped one, which can differ from the one asked for.
  return r == S_Ok ? static_cast<std::int64_t>(pos) : -1;
}

} // namespace tlv
