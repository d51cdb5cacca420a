/*
 * Declares an abstract interface and its implementation over a replaceable backend. Callers run
 * init(), then start() with one bit per source, then update() each frame, and read results through
 * the hasNew and get calls. Sources can be switched one by one once start() has opened the
 * readers, without reopening anything. The per-source methods are thin wrappers around arrays
 * indexed by SourceIndex, while the frame data has separate members because its types differ.
 */
#pragma once
// The Kinect v2 component (engine slot 28): the latest colour, depth, body-index and infrared
// frames, six bodies and the audio beam of a sensor, each source a reader polled once per frame.
#include <array>
#include <functional>
#include <memory>

#include "core/Array.hpp"
#include "core/Color.hpp"
#include "core/Optional.hpp"
#include "devices/KinectV2.hpp"
#include "graphics/DynamicTexture.hpp"
#include "image/Image.hpp"
#include "platform/BackendChoice.hpp"

namespace tlv {

namespace platform::kinect2 {
// Declared only, so that backend headers stay out of this one; the constructor and destructor are
// in the .cpp, where the types are complete.
class Runtime;
class Sensor;
class Reader;
class CoordinateMapper;
class Body;
} // namespace platform::kinect2

// There is no stop() here: an opened sensor stays open until the object is destroyed, and sources
// are paused instead.
class ITalvoKinectV2 {
public:
  virtual ~ITalvoKinectV2() = default;
  virtual bool init() = 0;
  // Not const, because it may create the sensor object or query the sensor.
  virtual bool isAvailable() = 0;
  // Bits 0 to 5 select colour, depth, body index, bodies, infrared and audio. A second call
  // replaces the selection instead of adding to it.
  virtual bool start(uint32 flags) = 0;
  virtual void update() = 0;
  // Returns false if the readers have not been opened yet or the reader refuses the change.
  // Disabling a source keeps its last frame readable.
  virtual bool setColorEnabled(bool enabled) = 0;
  virtual bool isColorEnabled() const = 0;
  virtual bool hasNewColorFrame() const = 0;
  virtual bool getColorFrame(DynamicTexture& texture) = 0;
  virtual bool getColorFrame(Image& image) = 0;
  virtual bool setDepthEnabled(bool enabled) = 0;
  virtual bool isDepthEnabled() const = 0;
  virtual bool hasNewDepthFrame() const = 0;
  // The samples as delivered, with no player bits to shift out as on the v1 component. Empty until
  // the first depth frame arrives.
  virtual const Array<uint16>& getDepthBuffer() const = 0;
  // `map` is called for every sample and must not be empty. A texture that already has a size must
  // match the frame, otherwise the call fails and the frame still counts as new.
  virtual bool getDepthFrame(DynamicTexture& texture, const std::function<Color(uint16)>& map) = 0;
  virtual bool getDepthFrame(Image& image, const std::function<Color(uint16)>& map) = 0;
  virtual bool setBodyIndexEnabled(bool enabled) = 0;
  virtual bool isBodyIndexEnabled() const = 0;
  virtual bool hasNewBodyIndexFrame() const = 0;
  virtual const Array<uint8>& getBodyIndexBuffer() const = 0;
  virtual bool getBodyIndexFrame(DynamicTexture& texture, const std::function<Color(uint8)>& map) = 0;
  virtual bool getBodyIndexFrame(Image& image, const std::function<Color(uint8)>& map) = 0;
  virtual bool setBodyEnabled(bool enabled) = 0;
  virtual bool isBodyEnabled() const = 0;
  virtual bool hasNewBodyFrame() const = 0;
  // Each entry is set only for a tracked body, so all six need testing.
  virtual bool getBodies(Optional<KinectV2Body> (&out)[6]) = 0;
  virtual bool setInfraredEnabled(bool enabled) = 0;
  virtual bool isInfraredEnabled() const = 0;
  virtual bool hasNewInfraredFrame() const = 0;
  virtual const Array<uint16>& getInfraredBuffer() const = 0;
  virtual bool getInfraredFrame(DynamicTexture& texture, const std::function<Color(uint16)>& map) = 0;
  virtual bool getInfraredFrame(Image& image, const std::function<Color(uint16)>& map) = 0;
  virtual bool setAudioEnabled(bool enabled) = 0;
  virtual bool isAudioEnabled() const = 0;
  virtual bool hasNewAudioBeam() const = 0;
  virtual bool getAudioBeam(KinectV2AudioBeam& out) = 0;
};

class CKinectV2 : public ITalvoKinectV2 {
public:
  // Over the installed runtime, else the one TLV_KINECT2_BACKEND names, else the first that starts.
  CKinectV2();
  ~CKinectV2() override;

  bool init() override;
  bool isAvailable() override;
  bool start(uint32 flags) override;
  void update() override;
  bool setColorEnabled(bool enabled) override { return setEnabled(Color_, enabled); }
  bool isColorEnabled() const override { return enabled_[Color_]; }
  bool hasNewColorFrame() const override { return new_[Color_]; }
  bool getColorFrame(DynamicTexture& texture) override;
  bool getColorFrame(Image& image) override;
  bool setDepthEnabled(bool enabled) override { return setEnabled(Depth_, enabled); }
  bool isDepthEnabled() const override { return enabled_[Depth_]; }
  bool hasNewDepthFrame() const override { return new_[Depth_]; }
  // A reference to the live member: the next depth frame swaps new contents in, so pointers into
  // the data must not be kept across update().
  const Array<uint16>& getDepthBuffer() const override { return depthBuffer_; }
  bool getDepthFrame(DynamicTexture& texture, const std::function<Color(uint16)>& map) override;
  bool getDepthFrame(Image& image, const std::function<Color(uint16)>& map) override;
  bool setBodyIndexEnabled(bool enabled) override { return setEnabled(BodyIndex_, enabled); }
  bool isBodyIndexEnabled() const override { return enabled_[BodyIndex_]; }
  bool hasNewBodyIndexFrame() const override { return new_[BodyIndex_]; }
  const Array<uint8>& getBodyIndexBuffer() const override { return bodyIndexBuffer_; }
  bool getBodyIndexFrame(DynamicTexture& texture, const std::function<Color(uint8)>& map) override;
  bool getBodyIndexFrame(Image& image, const std::function<Color(uint8)>& map) override;
  bool setBodyEnabled(bool enabled) override { return setEnabled(Body_, enabled); }
  bool isBodyEnabled() const override { return enabled_[Body_]; }
  bool hasNewBodyFrame() const override { return new_[Body_]; }
  bool getBodies(Optional<KinectV2Body> (&out)[6]) override;
  bool setInfraredEnabled(bool enabled) override { return setEnabled(Infrared_, enabled); }
  bool isInfraredEnabled() const override { return enabled_[Infrared_]; }
  bool hasNewInfraredFrame() const override { return new_[Infrared_]; }
  const Array<uint16>& getInfraredBuffer() const override { return infraredBuffer_; }
  bool getInfraredFrame(DynamicTexture& texture, const std::function<Color(uint16)>& map) override;
  bool getInfraredFrame(Image& image, const std::function<Color(uint16)>& map) override;
  bool setAudioEnabled(bool enabled) override { return setEnabled(Audio_, enabled); }
  bool isAudioEnabled() const override { return enabled_[Audio_]; }
  bool hasNewAudioBeam() const override { return new_[Audio_]; }
  bool getAudioBeam(KinectV2AudioBeam& out) override;

private:
  // The values are used as numbers: they index `readers_`, `enabled_`, `new_` and the Sources
  // table in the .cpp, and they are the bit positions in start(). A change of order has to be made
  // in all of these together.
  enum SourceIndex { Color_ = 0, Depth_, BodyIndex_, Body_, Infrared_, Audio_ };

  bool openReaders();
  // Pauses or resumes one reader; start() also uses it once the readers are open.
  bool setEnabled(SourceIndex s, bool wish);
  void updateColor();
  // A template because body index has 8-bit samples while depth and infrared have 16-bit ones. It
  // is defined in the .cpp, where it is used. `reliableDistances` is true for depth only.
  template <class T>
  void updateBuffer(SourceIndex s, Array<T>& buffer, int32& width, int32& height, bool reliableDistances);
  void updateBodies();
  void updateAudio();

  // Declared before everything obtained through it, so it is destroyed last.
  platform::BackendPtr<platform::kinect2::Runtime> runtime_;
  bool loaded_ = false;
  // May be set while `opened_` is still false, since isAvailable() creates it early.
  std::unique_ptr<platform::kinect2::Sensor> sensor_;
  std::array<std::unique_ptr<platform::kinect2::Reader>, 6> readers_;
  // Handed out by the sensor and not owned here, so it must not be used after the sensor is gone.
  platform::kinect2::CoordinateMapper* mapper_ = nullptr;
  // Passed back to the runtime for every body frame and refreshed in place; the public copies are
  // in `bodies_`.
  std::array<std::unique_ptr<platform::kinect2::Body>, 6> bodyObjects_;
  // The colour image holds the latest frame itself; the other three are staging images for filling
  // textures and are written only by the texture getters.
  Image colorImage_, depthImage_, bodyIndexImage_, infraredImage_;
  Array<uint16> depthBuffer_;
  // Changed together with the buffer, so width times height matches its element count. The same
  // holds for the other two sample buffers.
  int32 depthWidth_ = 0, depthHeight_ = 0;
  Array<uint8> bodyIndexBuffer_;
  int32 bodyIndexWidth_ = 0, bodyIndexHeight_ = 0;
  Optional<KinectV2Body> bodies_[6];
  Array<uint16> infraredBuffer_;
  int32 infraredWidth_ = 0, infraredHeight_ = 0;
  double beamAngle_ = 0.0, beamConfidence_ = 0.0;
  int32 colorWidth_ = 0, colorHeight_ = 0;
  // True only when the sensor, all six readers and the mapper are in place; it is not reset
  // afterwards.
  bool opened_ = false;
  bool available_ = false;
  // Set when a frame has been stored and cleared by a getter that succeeds; pausing a source does
  // not change it.
  std::array<bool, 6> new_{};
  // The state last accepted by each reader, which lets setEnabled() skip calls that change
  // nothing.
  std::array<bool, 6> enabled_{};
};

} // namespace tlv
