#pragma once
// tlv::IAsset: one registered asset of the asset registry, which knows how to load, update and
// release its object; tlv::AssetParameter: the bits given to an asset at registration.
#include "core/Array.hpp"
#include "core/String.hpp"
#include "core/Types.hpp"

namespace tlv {

// Bit 0: the asset's update reloads it when its file was modified. Bit 1: the typed front ends
// load it at registration. Other bits mean nothing.
enum class AssetParameter : int32 {
  None = 0,
  HotReload = 1 << 0,
  PreloadNow = 1 << 1,
};

constexpr AssetParameter operator|(AssetParameter a, AssetParameter b) noexcept {
  return static_cast<AssetParameter>(static_cast<int32>(a) | static_cast<int32>(b));
}

// True when every bit of `flag` is set in `set`.
constexpr bool HasFlag(AssetParameter set, AssetParameter flag) noexcept {
  return (static_cast<int32>(set) & static_cast<int32>(flag)) == static_cast<int32>(flag);
}

class IAsset {
public:
  // Frees the loaded object and the asset's settings.
  virtual ~IAsset() = default;
  // Loads the object unless it is loaded; true when it is loaded afterwards.
  virtual bool preload() = 0;
  // Per-frame work (hot reload); true when the asset is usable.
  virtual bool update() = 0;
  // Drops the loaded object; the asset stays registered and can be loaded again.
  virtual bool release() = 0;
  virtual const Array<String>& getTags() const = 0;
};

} // namespace tlv
