#pragma once
// The asset registry component (engine slot 50): assets by group ("Texture", "Sound", "Font")
// and name, loaded on demand at every lookup, preloaded and released one by one, by tag or by
// group, and updated once per frame after the file monitor has collected the frame's changes.
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "asset/Asset.hpp"
#include "core/String.hpp"

namespace tlv {

namespace detail {
struct AssetTexts;
}

class ITalvoAsset {
public:
  // Destroys every asset of every group.
  virtual ~ITalvoAsset() = default;
  // Calls every asset's update; the results are ignored.
  virtual void update() = 0;
  // Takes the asset over on success only: when the name is taken, `asset` stays with the caller.
  // With preloadNow the result is the asset's preload (the asset stays registered either way).
  virtual bool registerAsset(const String& type, const String& name, std::unique_ptr<IAsset>&& asset,
                             bool preloadNow) = 0;
  // The asset, loaded first if it is not; null when unknown or when it cannot be loaded. The name
  // is looked up as it is, without a copy.
  virtual IAsset* getAsset(const String& type, std::u16string_view name) = 0;
  virtual bool isRegistered(const String& type, const String& name) const = 0;
  virtual bool preload(const String& type, const String& name) = 0;
  // Asks every asset once for each time the tag stands in its list; true when none carries it.
  virtual bool preloadByTag(const String& type, const String& tag) = 0;
  // Asks every asset of the group, also after a failure; true when all succeeded.
  virtual bool preloadGroup(const String& type) = 0;
  virtual bool release(const String& type, const String& name) = 0;
  virtual bool releaseByTag(const String& type, const String& tag) = 0;
  virtual bool releaseGroup(const String& type) = 0;
  virtual void unregister(const String& type, const String& name) = 0;
  virtual void unregisterByTag(const String& type, const String& tag) = 0;
  // Destroys the group's assets; the group stays known, empty.
  virtual void unregisterGroup(const String& type) = 0;
};

class CAsset : public ITalvoAsset {
public:
  CAsset();
  ~CAsset() override;
  CAsset(const CAsset&) = delete;
  CAsset& operator=(const CAsset&) = delete;

  void update() override;
  bool registerAsset(const String& type, const String& name, std::unique_ptr<IAsset>&& asset, bool preloadNow) override;
  IAsset* getAsset(const String& type, std::u16string_view name) override;
  bool isRegistered(const String& type, const String& name) const override;
  bool preload(const String& type, const String& name) override;
  bool preloadByTag(const String& type, const String& tag) override;
  bool preloadGroup(const String& type) override;
  bool release(const String& type, const String& name) override;
  bool releaseByTag(const String& type, const String& tag) override;
  bool releaseGroup(const String& type) override;
  void unregister(const String& type, const String& name) override;
  void unregisterByTag(const String& type, const String& tag) override;
  void unregisterGroup(const String& type) override;

private:
  // Names hash as the strings they hold, so a view finds its entry without a String of its own.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view name) const noexcept { return std::hash<std::u16string_view>{}(name); }
  };
  using Group = std::unordered_map<String, std::unique_ptr<IAsset>, NameHash, std::equal_to<>>;

  // The group, or null (after the group text) when none was registered.
  Group* findGroup(const String& type, const detail::AssetTexts& texts);
  // The asset, or null (after the group or name text).
  IAsset* findAsset(const String& type, std::u16string_view name, const detail::AssetTexts& texts);

  std::unordered_map<String, Group> groups_;
};

} // namespace tlv
