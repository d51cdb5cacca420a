#pragma once
// tlv::BinaryReader: reads a file, or a resource embedded in the executable ("/<id>").
#include <memory>

#include "io/ByteArray.hpp"
#include "io/FileSystem.hpp"
#include "io/IReader.hpp"

namespace tlv {

// A handle: copies share the source and its position; the last one closes it.
class BinaryReader : public IReader {
public:
  // Not opened.
  BinaryReader();
  // Opens the path; isOpened() tells the outcome.
  explicit BinaryReader(const FilePath& path);

  void close();
  // The whole content from position 0.
  ByteArray readAll();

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

  class CBinaryReader;

private:
  std::shared_ptr<CBinaryReader> pImpl;
};

} // namespace tlv
