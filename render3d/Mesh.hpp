#pragma once
// tlv::Mesh: the handle of a GPU mesh of the mesh component; copies share the id, and the last
// copy gives it back. The default mesh is id 0, the Null mesh (a cube of side 3).
#include <memory>

#include "render3d/MeshData.hpp"
#include "services/TalvoHandle.hpp"

namespace tlv {

class ITalvoMesh;

class Mesh {
public:
  struct Handle {
    using Component = ITalvoMesh;
  };

  Mesh();
  // A static mesh of the data; id 0 (the Null mesh) when it cannot be made.
  explicit Mesh(const MeshData& data);

  uint32 id() const noexcept { return handle_->id(); }
  bool isEmpty() const noexcept { return id() == 0; }
  uint32 indexCount() const;

private:
  std::shared_ptr<TalvoHandle<Handle>> handle_;
};

} // namespace tlv
