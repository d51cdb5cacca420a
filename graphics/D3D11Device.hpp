#pragma once
// The device object of the graphics component: adapters, device creation with its fallbacks,
// and the multisample setting of the scene targets.
#include <vector>

#include "core/Optional.hpp"
#include "core/String.hpp"
#include "platform/gpu/Device.hpp"

namespace tlv {

class D3D11Device {
public:
  // The two configuration keys, as read from the configuration file.
  struct Settings {
    Optional<String> adapterIndex; // "D3D11.uAdapterIndex"
    Optional<String> driverType;   // "D3D11.eDriverType"
  };

  D3D11Device() = default;
  ~D3D11Device();
  D3D11Device(const D3D11Device&) = delete;
  D3D11Device& operator=(const D3D11Device&) = delete;

  // Reads the settings from the configuration component's INI reader.
  bool init();
  bool init(const Settings& settings);

  gpu::Device* getDevice() const { return device_.get(); }
  gpu::Context* getContext() const { return context_; }
  const gpu::Ref<gpu::Device>& deviceRef() const { return device_; }
  bool msaaAllowed() const { return msaaAllowed_; }
  gpu::FeatureLevel featureLevel() const { return featureLevel_; }

  // The GL context changes threads: created current on the window thread at start-up, released
  // there before the user thread starts, made current on the user thread, and back at the end.
  bool makeCurrent();
  void releaseCurrent();

private:
  gpu::Ref<gpu::Device> device_;
  gpu::Context* context_ = nullptr;
  gpu::FeatureLevel featureLevel_ = gpu::FeatureLevel::Level11_0;
  bool msaaAllowed_ = false;
};

// The adapters, sorted by dedicated video memory (largest first, stable). Lives only while
// the device is made.
class AdapterSelector {
public:
  struct Record {
    gpu::Ref<gpu::Adapter> adapter;
    gpu::AdapterDesc desc;
  };

  bool init();
  const std::vector<Record>& adapters() const { return adapters_; }

private:
  std::vector<Record> adapters_;
};

struct D3D11MultiSample {
  uint32 count = 1;
  uint32 quality = 0;

  // The largest sample count up to the limit (4 when the device allows multisampling, else 1)
  // that both scene formats support; 3 becomes 1.
  void probe(const D3D11Device& device);
};

namespace detail {

String featureLevelName(gpu::FeatureLevel level);
// An unsigned 32-bit number in C notation ("0x" hexadecimal, "0" octal, else decimal), reading
// up to the first non-digit; empty when no digit can be read.
Optional<uint32> parseCUnsigned(const String& text);

} // namespace detail

} // namespace tlv
