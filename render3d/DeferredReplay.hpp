#pragma once
// The replay of a tlv::DeferredCommandList shared by the deferred and the shadow renderer, through
// the services handed in: each renderer says what its camera and built-in shader commands do.
#include <functional>

#include "render3d/DeferredCommandList.hpp"
#include "render3d/Render3DServices.hpp"

namespace tlv {

struct DeferredReplayHooks {
  // A camera command: the recorded camera.
  std::function<void(const Camera&)> camera;
  // A built-in shader command: the list's recorded mode.
  std::function<void(int32)> builtinVS;
  std::function<void(int32)> builtinPS;
  // A draw: the bound mesh, the frame's first instance it takes and their count, and whether a
  // custom vertex program is bound.
  std::function<void(uint32 mesh, uint32 firstInstance, uint32 count, bool customVS)> drawn;
};

// Runs the commands in order with the instance buffer's batches uploaded as they come; returns
// the number of draws.
int32 ReplayDeferredList(const DeferredCommandList& list, InstanceBuffer3D& instances, const Render3DServices& services,
                         const DeferredReplayHooks& hooks);

} // namespace tlv
