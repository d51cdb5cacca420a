#pragma once
// The webcam component (engine slot 41): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoWebcam {
public:
  virtual ~ITalvoWebcam() = default;
  virtual void update() = 0;
};

class CWebcam : public ITalvoWebcam {
public:
  void update() override;
};

} // namespace tlv
