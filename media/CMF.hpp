#pragma once
// The media framework component (engine slot 11): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoMF {
public:
  virtual ~ITalvoMF() = default;
  virtual bool init() = 0;
};

class CMF : public ITalvoMF {
public:
  bool init() override;
};

} // namespace tlv
