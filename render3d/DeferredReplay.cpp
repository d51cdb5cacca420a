/*
 * Walks the command list once and turns it into GPU calls. Draw, mesh and instance batch commands
 * are handled here, camera and built-in shader commands go to the hooks, and the rest goes to the
 * state replay. An empty hook is skipped.
 */
#include "render3d/DeferredReplay.hpp"

#include "render3d/CMeshD3D11.hpp"
#include "render3d/MeshStateReplay.hpp"

namespace tlv {

int32 ReplayDeferredList(const DeferredCommandList& list, InstanceBuffer3D& instances, const Render3DServices& services,
                         const DeferredReplayHooks& hooks) {
  using C = DeferredCommandType;
  gpu::Context& context = *services.context;
  MeshStateReplay<DeferredCommandType> states(services, list);
  // instancePosition is the place in the GPU buffer and is set anew at each upload, while
  // frameInstance runs on through the frame. If batches of 5 and 3 are uploaded at 100 and 0, the
  // second begins at position 0 with frameInstance 5.
  uint32 instancePosition = 0, frameInstance = 0, mesh = 0;
  bool customVS = false;
  int32 draws = 0;
  for (const DeferredCommand& c : list.commands()) {
    switch (c.type) {
    case C::InstanceBatch: instancePosition = static_cast<uint32>(instances.upload(context)); break;
    case C::Camera: {
      const uint32 index = c.as<IndexRecord>().index;
      if (index < list.cameras().size() && hooks.camera) hooks.camera(list.cameras()[index]);
      break;
    }
    case C::Mesh:
      mesh = c.as<ObjectRecord>().id;
      services.meshes->bindBuffers(mesh);
      break;
    case C::Draw: {
      const auto d = c.as<InstancedDrawRecord>();
      context.drawIndexedInstanced(d.indexCount, d.instanceCount, d.startIndex, 0, instancePosition);
      if (hooks.drawn) hooks.drawn(mesh, frameInstance, d.instanceCount, customVS);
      instancePosition += d.instanceCount;
      frameInstance += d.instanceCount;
      ++draws;
      break;
    }
    case C::BuiltinVS:
      customVS = false;
      if (hooks.builtinVS) hooks.builtinVS(c.as<int32>());
      break;
    case C::CustomVS:
      customVS = true;
      states.replay(c);
      break;
    case C::BuiltinPS:
      if (hooks.builtinPS) hooks.builtinPS(c.as<int32>());
      break;
    default: states.replay(c); break;
    }
  }
  return draws;
}

} // namespace tlv
