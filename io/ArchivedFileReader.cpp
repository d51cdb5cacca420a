/*
 * Shows a byte range of a shared archive reader as a reader of its own. Positions here count from
 * the member's start, and offset_ is added only when the archive is called. The constructor cuts
 * the range to the archive, and the moves keep pos_ between 0 and size_, which the length
 * arithmetic relies on.
 */
#include "io/ArchivedFileReader.hpp"

#include <algorithm>

namespace tlv {

namespace {

// The bytes from pos that a request of n may take from a member of `size` bytes.
int64 available(int64 pos, int64 n, int64 size) { return std::clamp<int64>(n, 0, size - pos); }

} // namespace

ArchivedFileReader::ArchivedFileReader(std::shared_ptr<IReader> archive, int64 offset, int64 size) {
  // Returning here leaves archive_ null, the state the other methods test for.
  if (!archive || offset < 0 || size < 0) return;
  const int64 archiveSize = std::max<int64>(archive->size(), 0);
  // With an archive of 100 bytes, offset 90 and size 30 give a member of 10 bytes; offset 120
  // gives an empty one at 100.
  offset_ = std::min(offset, archiveSize);
  // archiveSize - offset_ cannot overflow: both lie in [0, archiveSize].
  size_ = std::min(size, archiveSize - offset_);
  archive_ = std::move(archive);
}

bool ArchivedFileReader::isOpened() const { return archive_ && archive_->isOpened(); }

int64 ArchivedFileReader::size() const { return archive_ ? size_ : 0; }

int64 ArchivedFileReader::getPos() const { return archive_ ? pos_ : 0; }

bool ArchivedFileReader::setPos(int64 pos) {
  if (!archive_ || pos < 0 || pos > size_) return false;
  pos_ = pos;
  return true;
}

int64 ArchivedFileReader::skip(int64 offset) {
  if (!archive_) return 0;
  // Clamp in steps so that no sum passes the int64 range.
  if (offset >= 0)
    pos_ = offset > size_ - pos_ ? size_ : pos_ + offset;
  else
    pos_ = offset < -pos_ ? 0 : pos_ + offset;
  return pos_;
}

int64 ArchivedFileReader::read(void* dst, int64 n) {
  if (!archive_) return 0;
  const int64 count = available(pos_, n, size_);
  if (count == 0) return 0;
  // The archive's position is shared, so another reader may have moved it since the last read.
  if (!archive_->setPos(offset_ + pos_)) return 0;
  // A negative result counts as 0, so pos_ cannot move back.
  const int64 got = std::max<int64>(archive_->read(dst, count), 0);
  pos_ += got;
  return got;
}

int64 ArchivedFileReader::read(void* dst, int64 pos, int64 n) {
  if (!archive_ || pos < 0 || pos > size_) return 0;
  const int64 count = available(pos, n, size_);
  if (count == 0) return 0;
  return std::max<int64>(archive_->read(dst, offset_ + pos, count), 0);
}

bool ArchivedFileReader::supportsLookahead() const { return archive_ && archive_->supportsLookahead(); }

int64 ArchivedFileReader::lookahead(void* dst, int64 n) const {
  if (!archive_) return 0;
  const int64 count = available(pos_, n, size_);
  if (count == 0) return 0;
  return std::max<int64>(archive_->lookahead(dst, offset_ + pos_, count), 0);
}

int64 ArchivedFileReader::lookahead(void* dst, int64 pos, int64 n) const {
  // Checked before available, whose clamp needs size - pos to be 0 or more.
  if (!archive_ || pos < 0 || pos > size_) return 0;
  const int64 count = available(pos, n, size_);
  if (count == 0) return 0;
  return std::max<int64>(archive_->lookahead(dst, offset_ + pos, count), 0);
}

} // namespace tlv
