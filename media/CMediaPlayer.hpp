#pragma once
// The media player component (engine slot 31): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoMediaPlayer {
public:
  virtual ~ITalvoMediaPlayer() = default;
  virtual bool init() = 0;
  virtual bool isActive() = 0;
  virtual bool update() = 0;
};

class CMediaPlayer : public ITalvoMediaPlayer {
public:
  bool init() override;
  bool isActive() override;
  bool update() override;
};

} // namespace tlv
