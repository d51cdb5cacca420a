/*
 * Keeps textures in the asset registry and reloads them when their file changes. Registering
 * stores path and creation mode in a TextureAssetData; a lookup by String or by view has the
 * registry preload that entry, then copies its handle into the Texture base. The first load opens
 * the file monitor, and the per-frame update polls it. Without a registry, lookups give the empty
 * texture, and registering or preloading returns false.
 */
#include "asset/TextureAsset.hpp"

#include <memory>

#include "asset/CAsset.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

ITalvoAsset* registry() { return TalvoEngine::GetAsset(); }

// A copy of the registered texture's handle (counting nothing), or the empty texture.
Texture lookUp(std::u16string_view name) {
  ITalvoAsset* assets = registry();
  if (!assets) return Texture();
  // A null asset and an entry that is not a TextureAssetData both come out of the cast as null.
  auto* data = dynamic_cast<TextureAssetData*>(assets->getAsset(TextureAsset::GroupName(), name));
  return data ? data->texture : Texture();
}

} // namespace

TextureAsset::TextureAsset(const String& name) : Texture(lookUp(name)) {}

TextureAsset::TextureAsset(std::u16string_view name, ByView) : Texture(lookUp(name)) {}

bool TextureAsset::Register(const String& name, const FilePath& path, const Array<String>& tags,
                            AssetParameter parameter) {
  return Register(name, path, TextureDesc::Mipped, tags, parameter);
}

bool TextureAsset::Register(const String& name, const FilePath& path, TextureDesc desc, const Array<String>& tags,
                            AssetParameter parameter) {
  ITalvoAsset* assets = registry();
  if (!assets) return false;
  std::unique_ptr<IAsset> data = std::make_unique<TextureAssetData>(path, desc, tags, parameter);
  return assets->registerAsset(GroupName(), name, std::move(data), HasFlag(parameter, AssetParameter::PreloadNow));
}

bool TextureAsset::PreloadAll() {
  ITalvoAsset* assets = registry();
  return assets && assets->preloadGroup(GroupName());
}

void TextureAsset::Unregister(const String& name) {
  if (ITalvoAsset* assets = registry()) assets->unregister(GroupName(), name);
}

const String& TextureAsset::GroupName() {
  static const String name(u"Texture");
  return name;
}

TextureAssetData::TextureAssetData(const FilePath& path, TextureDesc desc, const Array<String>& tags,
                                   AssetParameter parameter, Hook onPreload, Hook onUpdate, Hook onRelease)
    : path(path), desc(desc), tags(tags), parameter(parameter), onPreload(std::move(onPreload)),
      onUpdate(std::move(onUpdate)), onRelease(std::move(onRelease)) {}

bool TextureAssetData::preload() {
  // A loaded texture returns before the hook is considered, so onPreload runs only while texture
  // is empty.
  if (!texture.isEmpty()) return true;
  if (onPreload) return onPreload(*this);
  if (!FileSystem::Exists(path)) return false;
  texture = Texture(path, desc);
  if (!texture.isEmpty() && !FileSystem::IsResource(path)) fileMonitor.open(path);
  return !texture.isEmpty();
}

bool TextureAssetData::update() {
  // The flag is tested before the hook, so onUpdate never runs from here without HotReload.
  if (!HasFlag(parameter, AssetParameter::HotReload)) return true;
  if (onUpdate) return onUpdate(*this);
  if (texture.isEmpty() || path.empty()) return true;
  // Taking the change clears it, whatever it was.
  if (fileMonitor.hasChanged() && fileMonitor.retrieveChange() == FileAction::Modified) {
    texture = Texture(path, desc);
    fileMonitor.open(path);
  }
  return !texture.isEmpty();
}

bool TextureAssetData::release() {
  if (onRelease) return onRelease(*this);
  texture.release();
  return true;
}

} // namespace tlv
