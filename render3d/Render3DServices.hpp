#pragma once
// tlv::Render3DServices: what a 3D replay draws with: the render services, the mesh table and, for
// the deferred renderer's passes, the full-screen triangle. A renderer takes them at
// initialisation; a test hands in its own.
#include "graphics/RenderServices.hpp"

namespace tlv {

class ITalvoMesh;
class ITalvoFullScreenTriangle;

struct Render3DServices : RenderServices {
  ITalvoMesh* meshes = nullptr;
  ITalvoFullScreenTriangle* triangle = nullptr;

  // The render services and the mesh table are there (the triangle is asked for where it is used).
  bool complete() const { return RenderServices::complete() && meshes; }
};

// The engine's.
Render3DServices EngineRender3DServices();

} // namespace tlv
