/*
 * Forwards a model handle's calls to the engine's model component, fetched anew on each call;
 * without a component, loading gives id 0, the node list is empty and texture registration does
 * nothing.
 */
#include "render3d/Model.hpp"

#include "render3d/CModel.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {
using Holder = TalvoHandle<Model::Handle>;
} // namespace

Model::Model() : handle_(Holder::Make(0)) {}

Model::Model(const FilePath& path) {
  ITalvoModel* models = TalvoEngine::GetModel();
  handle_ = Holder::Make(models ? models->create(path) : 0);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetCreated();
}

const Array<ModelNode>& Model::nodes() const {
  // Static because the function returns a reference, which must stay valid after the call.
  static const Array<ModelNode> none;
  ITalvoModel* models = TalvoEngine::GetModel();
  return models ? models->getNodes(id()) : none;
}

void Model::registerTextures() const {
  if (ITalvoModel* models = TalvoEngine::GetModel()) models->registerTextures(id());
}

void Model::unregisterTextures() const {
  if (ITalvoModel* models = TalvoEngine::GetModel()) models->unregisterTextures(id());
}

void Model::release() { handle_ = Holder::Make(0); }

} // namespace tlv
