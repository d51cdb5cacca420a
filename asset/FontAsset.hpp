#pragma once
// Font assets: tlv::FontAsset is a font looked up by asset name in the registry's group "Font";
// tlv::FontAssetData records a size, a typeface and a style, and creates the font on first use.
#include <functional>

#include "asset/Asset.hpp"
#include "text/Font.hpp"

namespace tlv {

struct FontAssetData;

class FontAsset : public Font {
public:
  // The registered font of that name, created first if it is not; else the null font.
  explicit FontAsset(const String& name);

  // Registers a copy of the data; with AssetParameter::PreloadNow the font is created at once.
  static bool Register(const String& name, const FontAssetData& data);

  // The name of the group, made once.
  static const String& GroupName();
};

// Copyable: a copy shares the font and copies the hooks.
struct FontAssetData : IAsset {
  // Replaces a default step when set.
  using Hook = std::function<bool(FontAssetData&)>;

  FontAssetData(int32 size, const String& name, FontStyle style = FontStyle::Regular, const Array<String>& tags = {},
                AssetParameter parameter = AssetParameter::None, Hook onPreload = {}, Hook onUpdate = {},
                Hook onRelease = {});
  FontAssetData(const FontAssetData&) = default;
  FontAssetData& operator=(const FontAssetData&) = default;

  // Creates the font unless one is there.
  bool preload() override;
  // Only the hook's work, with AssetParameter::HotReload set; there is no file to watch.
  bool update() override;
  // The font becomes the null font; the next preload creates a new one.
  bool release() override;
  const Array<String>& getTags() const override { return tags; }

  int32 size;
  String name;
  FontStyle style;
  Font font;
  Array<String> tags;
  AssetParameter parameter;
  Hook onPreload;
  Hook onUpdate;
  Hook onRelease;
};

} // namespace tlv
