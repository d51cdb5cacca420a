#pragma once
// OBJ models: tlv::Material (from an MTL file), tlv::ModelNode (a named mesh with its material)
// and tlv::Model, the handle of a model of the model component; copies share the id, and the last
// copy gives it back. The default model is id 0, the empty null model.
#include <memory>

#include "core/Array.hpp"
#include "core/Color.hpp"
#include "core/String.hpp"
#include "io/FileSystem.hpp"
#include "render3d/Mesh.hpp"
#include "services/TalvoHandle.hpp"

namespace tlv {

class ITalvoModel;

// Colours with alpha 1; the texture names are full paths, empty when the MTL names none.
struct Material {
  ColorF ambient{0, 0, 0, 0};
  ColorF diffuse{0, 0, 0, 0};
  ColorF specular{0, 0, 0, 0};
  ColorF transmittance{0, 0, 0, 0};
  ColorF emission{0, 0, 0, 0};
  float shininess = 0.0f;
  float ior = 0.0f;
  float dissolve = 0.0f;
  int32 illum = 0;
  String name;
  String ambientTexture;
  String diffuseTexture;
  String specularTexture;
  String normalTexture;
};

struct ModelNode {
  String name;
  Mesh mesh;
  Material material;
};

class Model {
public:
  struct Handle {
    using Component = ITalvoModel;
  };

  Model();
  // The OBJ file's shapes (with its MTL materials); id 0 when it cannot be loaded.
  explicit Model(const FilePath& path);

  uint32 id() const noexcept { return handle_->id(); }
  bool isEmpty() const noexcept { return id() == 0; }
  // Valid while the model exists.
  const Array<ModelNode>& nodes() const;
  // Registers the nodes' diffuse textures as texture assets named by their paths (once per model).
  void registerTextures() const;
  void unregisterTextures() const;
  // Drops this handle's share; the handle becomes the null model.
  void release();

private:
  std::shared_ptr<TalvoHandle<Handle>> handle_;
};

} // namespace tlv
