#pragma once
// Texture assets: tlv::TextureAsset is a texture looked up by asset name in the registry's group
// "Texture"; tlv::TextureAssetData is what the registry keeps: the file and creation mode, the
// loaded texture, and the monitor through which a hot reload sees the file change.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>

#include "asset/Asset.hpp"
#include "graphics/Texture.hpp"
#include "io/FileMonitor.hpp"

namespace tlv {

class TextureAsset : public Texture {
public:
  // The registered texture of that name, loaded first if it is not; else the empty texture.
  explicit TextureAsset(const String& name);
  // The same for a name written out (up to its first zero, as a String would hold it), looked up
  // without making a String of it.
  template <std::size_t N>
  explicit TextureAsset(const char16_t (&name)[N])
      : TextureAsset(std::u16string_view(name, static_cast<std::size_t>(std::find(name, name + N, u'\0') - name)),
                     ByView{}) {}

  // Mipmapped (TextureDesc::Mipped).
  static bool Register(const String& name, const FilePath& path, const Array<String>& tags = {},
                       AssetParameter parameter = AssetParameter::None);
  // False when the name is taken, or when AssetParameter::PreloadNow is set and the load failed
  // (the asset stays registered then).
  static bool Register(const String& name, const FilePath& path, TextureDesc desc, const Array<String>& tags,
                       AssetParameter parameter);
  static bool PreloadAll();
  static void Unregister(const String& name);

  // The name of the group, made once.
  static const String& GroupName();

private:
  struct ByView {};
  TextureAsset(std::u16string_view name, ByView);
};

struct TextureAssetData : IAsset {
  // Replaces a default step when set.
  using Hook = std::function<bool(TextureAssetData&)>;

  TextureAssetData(const FilePath& path, TextureDesc desc, const Array<String>& tags, AssetParameter parameter,
                   Hook onPreload = {}, Hook onUpdate = {}, Hook onRelease = {});

  // Loads the file unless a texture is loaded; a disk file, once loaded, is monitored.
  bool preload() override;
  // With HotReload: a modification of the file seen since the last frame loads it again.
  bool update() override;
  // Drops the texture; the next preload loads the file again.
  bool release() override;
  const Array<String>& getTags() const override { return tags; }

  FilePath path;
  TextureDesc desc;
  FileMonitor fileMonitor;
  Texture texture;
  Array<String> tags;
  AssetParameter parameter;
  Hook onPreload;
  Hook onUpdate;
  Hook onRelease;
};

} // namespace tlv
