#pragma once
// The Kinect v2 component (engine slot 28): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoKinectV2 {
public:
  virtual ~ITalvoKinectV2() = default;
  virtual bool init() = 0;
  virtual void update() = 0;
};

class CKinectV2 : public ITalvoKinectV2 {
public:
  bool init() override;
  void update() override;
};

} // namespace tlv
