/*
 * Connects fonts to the engine's asset registry. Registering hands the registry a heap copy of the
 * caller's data; constructing a FontAsset has the registry find that entry, preload it if needed,
 * and copies the resulting handle into the Font base. Without a registry, lookups give the null
 * font and registration returns false.
 */
#include "asset/FontAsset.hpp"

#include <memory>

#include "asset/CAsset.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

// A copy of the registered font's handle, or the null font.
Font lookUp(const String& name) {
  ITalvoAsset* assets = TalvoEngine::GetAsset();
  if (!assets) return Font();
  // The cast gives null for a missing asset as well as for an entry of another type, so both end
  // as the null font.
  auto* data = dynamic_cast<FontAssetData*>(assets->getAsset(FontAsset::GroupName(), name));
  return data ? data->font : Font();
}

} // namespace

FontAsset::FontAsset(const String& name) : Font(lookUp(name)) {}

bool FontAsset::Register(const String& name, const FontAssetData& data) {
  ITalvoAsset* assets = TalvoEngine::GetAsset();
  if (!assets) return false;
  std::unique_ptr<IAsset> copy = std::make_unique<FontAssetData>(data);
  return assets->registerAsset(GroupName(), name, std::move(copy), HasFlag(data.parameter, AssetParameter::PreloadNow));
}

const String& FontAsset::GroupName() {
  static const String name(u"Font");
  return name;
}

FontAssetData::FontAssetData(int32 size, const String& name, FontStyle style, const Array<String>& tags,
                             AssetParameter parameter, Hook onPreload, Hook onUpdate, Hook onRelease)
    : size(size), name(name), style(style), tags(tags), parameter(parameter), onPreload(std::move(onPreload)),
      onUpdate(std::move(onUpdate)), onRelease(std::move(onRelease)) {}

bool FontAssetData::preload() {
  if (!font.isEmpty()) return true;
  // A set hook replaces the creation entirely, and its result is returned even when it leaves font
  // empty.
  if (onPreload) return onPreload(*this);
  font = Font(size, name, style);
  return !font.isEmpty();
}

bool FontAssetData::update() {
  if (!HasFlag(parameter, AssetParameter::HotReload) || !onUpdate) return true;
  return onUpdate(*this);
}

bool FontAssetData::release() {
  if (onRelease) return onRelease(*this);
  font.release();
  return true;
}

} // namespace tlv
