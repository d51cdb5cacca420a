#pragma once
// The MP3 decoder component (engine slot 12): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoMP3 {
public:
  virtual ~ITalvoMP3() = default;
  virtual bool init() = 0;
};

class CMP3 : public ITalvoMP3 {
public:
  bool init() override;
};

} // namespace tlv
