#pragma once
// The model component (engine slot 44): every OBJ model (nodes of a mesh and a material) in the
// "Model" table, id 0 the empty null model, and per diffuse-texture path the number of models
// whose textures are registered as texture assets under that path.
#include <unordered_map>

#include "core/Array.hpp"
#include "core/String.hpp"
#include "io/FileSystem.hpp"
#include "render3d/Model.hpp"
#include "services/HandleManager.hpp"

namespace tlv {

struct ModelData {
  Array<ModelNode> nodes;
  bool loaded = false;
  // registerTextures counted this model's textures, and unregisterTextures has not yet.
  bool texturesRegistered = false;
};

class ITalvoModel {
public:
  virtual ~ITalvoModel() = default;
  virtual bool init() = 0;
  // The id of the model of an OBJ file; 0 when it yields no node.
  virtual uint32 create(const FilePath& path) = 0;
  // Unregisters the model's textures if it registered them, then erases it.
  virtual void release(uint32 id) = 0;
  // The null model's empty list for an id the table does not hold.
  virtual const Array<ModelNode>& getNodes(uint32 id) = 0;
  // Once per model: counts its diffuse textures, registering each path whose count leaves 0.
  virtual void registerTextures(uint32 id) = 0;
  // Only for a model that registered: lowers the counts, unregistering each path that drops to 0.
  virtual void unregisterTextures(uint32 id) = 0;
};

class CModel : public ITalvoModel {
public:
  CModel();
  ~CModel() override;

  bool init() override;
  uint32 create(const FilePath& path) override;
  void release(uint32 id) override;
  const Array<ModelNode>& getNodes(uint32 id) override;
  void registerTextures(uint32 id) override;
  void unregisterTextures(uint32 id) override;

  // The number of registered models using a diffuse texture path (0 for one never seen).
  int32 textureCount(const String& path) const;
  size_t size() const { return models_.size(); }

private:
  HandleManager<ModelData> models_;
  std::unordered_map<String, int32> textureCounts_;
};

namespace detail {
// The nodes of an OBJ file: one per run of faces of a shape with one material, each mesh a static
// mesh (one asset creation counted); none when the file cannot be read.
Array<ModelNode> loadOBJ(const FilePath& path);
} // namespace detail

} // namespace tlv
