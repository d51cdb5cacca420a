#pragma once
// The GPU layer's back ends: the narrow contract that makes adapters, devices and swap chains,
// and the table the layer picks from. TLV_GPU_BACKEND=<name> picks by name ("gl", "fake");
// otherwise the first entry that starts. A back end, once started, lives for the process.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/BackendChoice.hpp"
#include "platform/gpu/Device.hpp"

namespace tlv::gpu {

class Backend {
public:
  virtual ~Backend() = default;
  // NotFound past the last adapter.
  virtual Result enumAdapters(uint32 index, Ref<Adapter>* adapter) = 0;
  // adapter null: the default one. Software or Warp selects the software rasteriser.
  virtual Result createDevice(const Ref<Adapter>& adapter, DriverType driverType, uint32 flags,
                              const FeatureLevel* levels, uint32 levelCount, Ref<Device>* device,
                              FeatureLevel* level) = 0;
  // With an output window, the device draws for that window from then on; a back end whose
  // device must move for it refuses (InvalidCall) once the device holds objects other than its
  // states, and a second window (InvalidArg).
  virtual Result createSwapChain(const Ref<Device>& device, const SwapChainDesc& desc, Ref<SwapChain>* swapChain) = 0;
  virtual Result makeWindowAssociation(void* window, uint32 flags) = 0;
};

// A state object that is its description and nothing more: a back end whose state needs no
// object of its own (applied at draw time, or only recorded) makes its states of this.
template <class Base, class Desc>
class DescribedState final : public Base {
public:
  explicit DescribedState(const Desc& desc) : desc_(desc) {}
  const Desc& desc() const override { return desc_; }

private:
  Desc desc_;
};

using BackendEntry = platform::BackendEntry<Backend>;

// In order of preference: "gl", then "fake".
std::span<const BackendEntry> Backends();

// Applies the rule now (reading TLV_GPU_BACKEND): the installed double, else the named entry,
// else the first that starts; each made once and kept. None for an unknown name, with `error`
// naming the known ones.
platform::Chosen<Backend> ChooseBackend(std::string& error);

// The back end of that name, started on first use; null when unknown or it does not start.
Backend* BackendNamed(std::string_view name);

// The back end the rule picks; null when none (ChooseBackend tells why).
Backend* CurrentBackend();

// Settings the drivers read once, when they first load. Choosing a window's visual loads them
// before any back end starts, so a process that shows windows calls this first; starting a back
// end calls it too. A setting already in the environment stands.
void PrepareDrivers();

} // namespace tlv::gpu
