#pragma once
// The replay of a tlv::DeferredCommandList shared by the deferred and the shadow renderer: each
// renderer says what its camera and built-in shader commands do.
#include <functional>

#include "graphics/InputLayout.hpp"
#include "graphics/Shader.hpp"
#include "platform/gpu/Device.hpp"
#include "render3d/DeferredCommandList.hpp"
#include "render3d/MeshInputLayout.hpp"

namespace tlv {

struct DeferredReplayHooks {
  // A camera command: the recorded camera.
  std::function<void(const Camera&)> camera;
  // A built-in shader command: the recorded mode.
  std::function<void(uint32)> builtinVS;
  std::function<void(uint32)> builtinPS;
};

// Runs the commands in order with the instance buffer's batches uploaded as they come; returns
// the number of draws.
int32 ReplayDeferredList(const DeferredCommandList& list, InstanceBuffer3D& instances, gpu::Context& context,
                         const DeferredReplayHooks& hooks);

} // namespace tlv
