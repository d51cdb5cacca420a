#pragma once
// The eye tracker component (engine slot 29). The client library calls the handlers on a thread
// of its own; they store into spin-locked blocks and raise a timestamp, and update() turns the
// blocks into one snapshot per frame on the user thread. The library loads on the first
// isAvailable() or connect().
#include <atomic>
#include <memory>

#include "core/Optional.hpp"
#include "core/Types.hpp"
#include "devices/EyeX.hpp"

namespace tlv {

namespace platform::eyetracker {
struct EyeXFunctions;
struct Client;
} // namespace platform::eyetracker

class ITalvoTobiiEyeX {
public:
  virtual ~ITalvoTobiiEyeX() = default;
  virtual bool init() = 0;
  virtual bool connect() = 0;
  virtual void disconnect() = 0;
  virtual bool update() = 0;
  virtual void* getContext() const = 0;
  virtual const platform::eyetracker::EyeXFunctions* getFunctions() const = 0;
  virtual void setUserPresence(bool present) = 0;
  virtual void setDisplaySize(double width, double height) = 0;
  virtual void setScreenBounds(double width, double height) = 0;
  virtual void setEyePositionData(const void* params) = 0; // the library's 112-byte block
  virtual void setGazePointData(const void* params) = 0;   // 32 bytes
  virtual void setFixationData(const void* params) = 0;    // 32 bytes
  virtual bool isAvailable() = 0;
  virtual bool hasNewData() const = 0;
  virtual bool getData(EyeXData& out) = 0;
};

class CTobiiEyeX : public ITalvoTobiiEyeX {
public:
  CTobiiEyeX();
  ~CTobiiEyeX() override;

  bool init() override;
  bool connect() override;
  void disconnect() override;
  bool update() override;
  void* getContext() const override { return context_; }
  const platform::eyetracker::EyeXFunctions* getFunctions() const override;
  void setUserPresence(bool present) override;
  void setDisplaySize(double width, double height) override;
  void setScreenBounds(double width, double height) override;
  void setEyePositionData(const void* params) override;
  void setGazePointData(const void* params) override;
  void setFixationData(const void* params) override;
  bool isAvailable() override;
  bool hasNewData() const override { return newData_; }
  bool getData(EyeXData& out) override;

  // Forgets the process-wide state (snapshot, display size and bounds read), for a fresh run.
  static void ResetProcessState();

  // A block of the library's data behind a spin lock on bit 0 of a 32-bit word.
  template <std::size_t N>
  struct Block {
    std::atomic<uint32> lock{0};
    alignas(8) unsigned char bytes[N]{};
    void lockIt() noexcept;
    void unlock() noexcept { lock.store(0, std::memory_order_release); }
    void store(const void* src) noexcept;
    void load(void* dst) noexcept;
  };

private:
  bool createContext();
  void raiseTimestamp(double t);

  std::unique_ptr<platform::eyetracker::Client> client_;
  Optional<bool> loaded_;
  double pixelScale_ = 1.0;
  bool contextCreated_ = false;
  bool connected_ = false;
  bool initialized_ = false; // the library's own initialisation succeeded
  void* context_ = nullptr;
  std::atomic<bool> userPresent_{false};
  Block<16> displaySize_;
  Block<16> screenBounds_;
  Block<112> eyePosition_;
  Block<32> gazePoint_;
  Block<32> fixation_;
  std::atomic<double> lastTimestamp_{0.0};
  std::atomic<double> newestTimestamp_{0.0};
  std::atomic<bool> stateChanged_{false};
  bool newData_ = false;
  EyeXData data_;
};

} // namespace tlv
