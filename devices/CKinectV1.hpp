#pragma once
// The Kinect v1 component (engine slot 27): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoKinectV1 {
public:
  virtual ~ITalvoKinectV1() = default;
  virtual bool init() = 0;
  virtual void update() = 0;
};

class CKinectV1 : public ITalvoKinectV1 {
public:
  bool init() override;
  void update() override;
};

} // namespace tlv
