#pragma once
// tlv::ReaderStream: a seekable, read-only byte stream over a borrowed tlv::IReader, serving
// the media layer's byte callbacks. Every reader access and its position update happen under
// one lock, so any thread may call it.
#include <cstdint>
#include <mutex>

#include "core/Types.hpp"
#include "io/IReader.hpp"
#include "platform/media/Backend.hpp"

namespace tlv {

// Result codes of the stream's methods.
using HResult = int32;
inline constexpr HResult S_Ok = 0;
inline constexpr HResult E_NotImpl = static_cast<HResult>(0x80004001);
inline constexpr HResult E_Pointer = static_cast<HResult>(0x80004003);
inline constexpr HResult E_Fail = static_cast<HResult>(0x80004005);
inline constexpr HResult E_Handle = static_cast<HResult>(0x80070006);
inline constexpr HResult E_InvalidArg = static_cast<HResult>(0x80070057);

class ReaderStream {
public:
  // Readable and seekable.
  static constexpr uint32 Capabilities = 5;

  // The reader must outlive the stream.
  explicit ReaderStream(IReader& reader) : reader_(reader) {}
  ReaderStream(const ReaderStream&) = delete;
  ReaderStream& operator=(const ReaderStream&) = delete;

  HResult GetCapabilities(uint32* out) const;
  HResult GetLength(uint64* out) const;
  HResult SetLength(uint64 length);
  HResult GetCurrentPosition(uint64* out) const;
  // Seek from the beginning, to the length when pos lies beyond it.
  HResult SetCurrentPosition(uint64 pos);
  HResult IsEndOfStream(bool* out) const;
  HResult Read(uint8* buffer, uint32 count, uint32* out);
  HResult Write(const uint8* buffer, uint32 count, uint32* out);
  // origin 0 from the beginning, 1 from the current position; the target is clamped to
  // 0 .. length. Any other origin gives E_InvalidArg and moves nothing.
  HResult Seek(int32 origin, int64 offset, uint32 flags, uint64* out);
  HResult Flush();
  // The position goes back to 0; the stream stays usable.
  HResult Close();

  // The byte callbacks of the media layer over this stream: reads at the position, seeks from
  // the beginning, the position or the end, and the length.
  platform::media::InputIO io();

private:
  static int readCallback(void* opaque, std::uint8_t* dst, int size);
  static std::int64_t seekCallback(void* opaque, std::int64_t offset, platform::media::SeekOrigin origin);

  IReader& reader_;
  int64 position_ = 0;
  mutable std::mutex readerLock_;
};

} // namespace tlv
