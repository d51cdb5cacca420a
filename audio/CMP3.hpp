#pragma once
// The MP3 decoder component (engine slot 12): MP3 data into a Wave over the linked libmpg123,
// whose 18 entry points it keeps in a table.
#include <memory>

#include "audio/Wave.hpp"
#include "io/IReader.hpp"

namespace tlv {

class ITalvoMP3 {
public:
  virtual ~ITalvoMP3() = default;
  virtual bool init() = 0;
  virtual bool isAvailable() const = 0;
  // 16-bit stereo at the stream's rate; an empty Wave on any failure (no messages).
  virtual Wave decode(IReader& reader) = 0;
};

// The library's 18 entry points (audio/MP3Functions.hpp).
struct MP3Functions;

class CMP3 : public ITalvoMP3 {
public:
  // Over the linked library.
  CMP3();
  // Test seam: another table (an entry left null, a failing init, ...).
  explicit CMP3(const MP3Functions& library);
  ~CMP3() override;
  CMP3(const CMP3&) = delete;
  CMP3& operator=(const CMP3&) = delete;

  // Fills the table; false, without a message, when an entry is missing or the library's
  // init fails.
  bool init() override;
  bool isAvailable() const override { return available_; }
  Wave decode(IReader& reader) override;

private:
  Wave decodeFrom(IReader& reader);

  std::unique_ptr<MP3Functions> library_;   // what init resolves from
  std::unique_ptr<MP3Functions> functions_; // the table decoding calls, filled by init
  bool available_ = false;
};

} // namespace tlv
