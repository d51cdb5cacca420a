/*
 * Loads OBJ files into node lists kept by id, and shares diffuse textures between models by
 * counting uses per path. Registering is a separate step after create; a flag on each model pairs
 * it with one unregistering, so repeated calls do not disturb the counts. Release undoes the
 * registration itself before it drops the model.
 */
#include "render3d/CModel.hpp"

#include "asset/TextureAsset.hpp"
#include "render3d/ObjFile.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace detail {

Array<ModelNode> loadOBJ(const FilePath& path) {
  std::optional<Array<ObjPart>> parts = readOBJFile(path);
  Array<ModelNode> nodes;
  if (!parts) return nodes;
  nodes.reserve(parts->size());
  // The name and material are moved out, leaving the parts spent; the mesh is built from the
  // part's data.
  for (ObjPart& part : *parts) nodes.push_back({std::move(part.name), Mesh(part.data), std::move(part.material)});
  return nodes;
}

} // namespace detail

CModel::CModel() : models_(u"Model") {}

CModel::~CModel() { models_.clear(); }

bool CModel::init() {
  models_.setNullData(std::make_shared<ModelData>());
  if (!models_.get(0)) {
    Logger::Write(LogLevel::Fail, u"CModel: Null Model の作成に失敗しました。");
    return false;
  }
  return true;
}

uint32 CModel::create(const FilePath& path) {
  if (path.empty()) {
    Logger::Write(LogLevel::Fail, u"CModel: 空のファイルパスです。");
    return 0;
  }
  auto record = std::make_shared<ModelData>();
  record->nodes = detail::loadOBJ(path);
  // An unreadable file and one that yields no parts both give an empty list, and both fail here.
  record->loaded = !record->nodes.empty();
  if (!record->loaded) {
    Logger::Write(LogLevel::Fail, u"CModel: Model の作成に失敗しました。");
    return 0;
  }
  return models_.add(std::move(record));
}

void CModel::release(uint32 id) {
  // Must come before the erase, since it walks the model's nodes to find the paths. Id 0 passes
  // through harmlessly: the null model has no nodes.
  unregisterTextures(id);
  if (id == 0) return;
  models_.erase(id);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetReleased();
}

const Array<ModelNode>& CModel::getNodes(uint32 id) {
  static const Array<ModelNode> none;
  // The reference points into the record, which the table keeps alive; it must not be used after
  // the model is released.
  if (const std::shared_ptr<ModelData> m = models_.get(id)) return m->nodes;
  if (const std::shared_ptr<ModelData> null = models_.get(0)) return null->nodes;
  return none;
}

void CModel::registerTextures(uint32 id) {
  const std::shared_ptr<ModelData> m = models_.get(id);
  if (!m || m->texturesRegistered) return;
  m->texturesRegistered = true;
  for (const ModelNode& node : m->nodes) {
    const String& path = node.material.diffuseTexture;
    if (path.empty()) continue;
    // A name already registered elsewhere is refused; the count goes on all the same.
    if (textureCounts_[path]++ == 0)
      TextureAsset::Register(path, path, TextureDesc::MippedSRGB, {}, AssetParameter::None);
  }
}

void CModel::unregisterTextures(uint32 id) {
  const std::shared_ptr<ModelData> m = models_.get(id);
  if (!m || !m->texturesRegistered) return;
  m->texturesRegistered = false;
  for (const ModelNode& node : m->nodes) {
    const String& path = node.material.diffuseTexture;
    if (path.empty()) continue;
    int32& count = textureCounts_[path];
    // With a count of 2 the first pass leaves 1 and keeps the texture; the next sees 1, leaves 0
    // and unregisters. The test for above 0 keeps the count from going negative.
    if (count > 0 && count-- == 1) TextureAsset::Unregister(path);
  }
}

int32 CModel::textureCount(const String& path) const {
  const auto it = textureCounts_.find(path);
  return it == textureCounts_.end() ? 0 : it->second;
}

} // namespace tlv
