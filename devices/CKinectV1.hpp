/*
 * Declares an abstract interface and the class that implements it over a replaceable backend. The
 * expected order is init(), start() with source flags, then update() once per frame followed by
 * the hasNew and get calls; start() connects by itself if needed. update() is where frames enter
 * the member buffers, and a successful get copies or maps them out and clears its flag. stop()
 * empties the buffers, and start() may be called again afterwards.
 */
#pragma once
// The Kinect v1 component (engine slot 27): colour, depth, player index and two tracked bodies of
// a sensor, its tilt motor and accelerometer. Polled once per frame on the user thread.
#include <functional>
#include <memory>

#include "core/Array.hpp"
#include "core/Color.hpp"
#include "core/Optional.hpp"
#include "devices/KinectV1.hpp"
#include "graphics/DynamicTexture.hpp"
#include "image/Image.hpp"
#include "platform/BackendChoice.hpp"

namespace tlv {

namespace platform::kinect1 {
// Declared only, to keep backend headers out of this one. The unique_ptr members need the full
// types when they are destroyed, so the constructor and destructor are defined in the .cpp.
class Runtime;
class Sensor;
class Signal;
struct SkeletonFrame;
} // namespace platform::kinect1

class ITalvoKinectV1 {
public:
  virtual ~ITalvoKinectV1() = default;
  virtual bool init() = 0;
  virtual bool connect() = 0;
  virtual bool hasSensor() = 0;
  virtual bool start(uint32 flags) = 0;
  virtual void stop() = 0;
  virtual void update() = 0;
  virtual bool hasNewColorFrame() const = 0;
  virtual bool getColorFrame(DynamicTexture& texture) = 0;
  virtual bool getColorFrame(Image& image) = 0;
  virtual bool hasNewDepthFrame() const = 0;
  // Raw samples: the distance in millimetres is the value shifted right by 3, with the player
  // index in the low three bits. Empty unless depth was started.
  virtual const Array<uint16>& getDepthBuffer() const = 0;
  // `map` is called once per sample with the distance already shifted down; an empty function
  // makes the call fail.
  virtual bool getDepthFrame(DynamicTexture& texture, const std::function<Color(uint16)>& map) = 0;
  virtual bool getDepthFrame(Image& image, const std::function<Color(uint16)>& map) = 0;
  virtual bool hasNewBodyIndexFrame() const = 0;
  virtual const Array<uint8>& getBodyIndexBuffer() const = 0;
  virtual bool getBodyIndexFrame(DynamicTexture& texture, const std::function<Color(uint8)>& map) = 0;
  virtual bool getBodyIndexFrame(Image& image, const std::function<Color(uint8)>& map) = 0;
  virtual bool hasNewBodyFrame() const = 0;
  virtual bool getBodies(Optional<KinectV1Body> (&out)[2]) = 0;
  virtual int32 getElevation() = 0;
  virtual void setElevation(int32 degrees) = 0;
  virtual Vec3 getAccelerometer() = 0;
};

class CKinectV1 : public ITalvoKinectV1 {
public:
  // Over the installed runtime, else the one TLV_KINECT1_BACKEND names, else the first that starts.
  CKinectV1();
  ~CKinectV1() override;

  bool init() override;
  bool connect() override;
  bool hasSensor() override;
  bool start(uint32 flags) override;
  void stop() override;
  void update() override;
  bool hasNewColorFrame() const override { return newColor_; }
  bool getColorFrame(DynamicTexture& texture) override;
  bool getColorFrame(Image& image) override;
  bool hasNewDepthFrame() const override { return newDepth_; }
  // Refers to the live member, so update() overwrites its contents and stop() empties it.
  const Array<uint16>& getDepthBuffer() const override { return depthBuffer_; }
  bool getDepthFrame(DynamicTexture& texture, const std::function<Color(uint16)>& map) override;
  bool getDepthFrame(Image& image, const std::function<Color(uint16)>& map) override;
  bool hasNewBodyIndexFrame() const override { return newBodyIndex_; }
  const Array<uint8>& getBodyIndexBuffer() const override { return bodyIndexBuffer_; }
  bool getBodyIndexFrame(DynamicTexture& texture, const std::function<Color(uint8)>& map) override;
  bool getBodyIndexFrame(Image& image, const std::function<Color(uint8)>& map) override;
  bool hasNewBodyFrame() const override { return newBody_; }
  bool getBodies(Optional<KinectV1Body> (&out)[2]) override;
  int32 getElevation() override;
  void setElevation(int32 degrees) override;
  Vec3 getAccelerometer() override;

  uint32 startFlags() const { return startFlags_; }
  bool isStarted() const { return started_; }
  // 0 nearest one, 1 nearest two, 2 sticky one, 3 sticky two; not on the interface (1 by default).
  void setTrackingMode(int32 mode) { trackingMode_ = mode; }

private:
  void updateColor();
  void updateDepth();
  void updateBodies();
  void chooseNearest();
  void chooseSticky();

  // Declared before the sensor so that it is destroyed after it.
  platform::BackendPtr<platform::kinect1::Runtime> runtime_;
  bool loaded_ = false;
  std::unique_ptr<platform::kinect1::Sensor> sensor_;
  // Non-null from a start() that reached stream setup until stop(); the update methods test the
  // signals only when started.
  std::unique_ptr<platform::kinect1::Signal> colorEvent_, depthEvent_, skeletonEvent_;
  int colorStream_ = 0;
  int depthStream_ = 0;
  // Zero while stopped; the update methods use it to tell which sources are open.
  uint32 startFlags_ = 0;
  Image colorImage_;
  Image depthImage_;
  Image bodyIndexImage_;
  // Packed samples, `depthWidth_` times `depthHeight_` of them.
  Array<uint16> depthBuffer_;
  int32 depthWidth_ = 0, depthHeight_ = 0;
  Array<uint8> bodyIndexBuffer_;
  int32 bodyIndexWidth_ = 0, bodyIndexHeight_ = 0;
  Optional<KinectV1Body> bodies_[2];
  std::unique_ptr<platform::kinect1::SkeletonFrame> skeletonFrame_;
  // This frame's choice, where 0 marks a free entry; slot i of `bodies_` shows the person with id
  // i.
  uint32 trackedIds_[2]{};
  // Read and written by chooseSticky() alone, carrying its choice from one frame to the next.
  uint32 previousIds_[2]{};
  int32 trackingMode_ = 1;
  bool started_ = false;
  // Raised when a frame arrives and lowered by the getters, independently for each source.
  bool newColor_ = false, newDepth_ = false, newBodyIndex_ = false, newBody_ = false;
};

} // namespace tlv
