#pragma once
// tlv::ArchivedFileReader: one member of an engine file archive, read in place as if it were a
// file of its own. Every reader of one archive shares the archive's reader and its position.
#include <memory>

#include "io/IReader.hpp"

namespace tlv {

class ArchivedFileReader : public IReader {
public:
  // Names no member: every operation answers false or 0.
  ArchivedFileReader() = default;
  // The member at [offset, offset + size) of the archive, cut to end within it. A null archive,
  // a negative offset or a negative size name no member.
  ArchivedFileReader(std::shared_ptr<IReader> archive, int64 offset, int64 size);

  bool isOpened() const override;
  int64 size() const override;
  int64 getPos() const override;
  bool setPos(int64 pos) override;
  int64 skip(int64 offset) override;
  int64 read(void* dst, int64 pos, int64 size) override;
  int64 read(void* dst, int64 size) override;
  bool supportsLookahead() const override;
  int64 lookahead(void* dst, int64 pos, int64 size) const override;
  int64 lookahead(void* dst, int64 size) const override;

private:
  std::shared_ptr<IReader> archive_;
  int64 offset_ = 0;
  int64 size_ = 0;
  int64 pos_ = 0;
};

} // namespace tlv
