/*
 * Fills the services from the engine's components: the inherited part in one assignment, then the
 * two 3D-only pointers.
 */
#include "render3d/Render3DServices.hpp"

#include "services/TalvoEngine.hpp"

namespace tlv {

Render3DServices EngineRender3DServices() {
  Render3DServices s;
  static_cast<RenderServices&>(s) = EngineRenderServices();
  s.meshes = TalvoEngine::GetMesh();
  s.triangle = TalvoEngine::GetFullScreenTriangle();
  return s;
}

} // namespace tlv
