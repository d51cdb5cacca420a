/*
 * Keeps the registered assets in groups by type and name, and loads, updates, releases and removes
 * them singly, by tag or by group. The registry owns each asset from registration until it is
 * unregistered; releasing drops only the loaded object. Lookups go through findGroup and
 * findAsset, which log an unknown group or name in the words of the calling operation, taken from
 * its AssetTexts. Bulk operations visit every matching asset even after one fails, and report
 * whether all succeeded.
 */
#include "asset/CAsset.hpp"

#include <algorithm>

#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace detail {

// What an operation writes about an unknown group or name, and under which write-once ids.
struct AssetTexts {
  static constexpr int32 EveryTime = -1; // a Warning each time instead of a write-once Fail

  const char16_t* verb;   // after the group
  const char16_t* ending; // after the name
  int32 groupId;
  int32 nameId;
};

} // namespace detail

namespace {

using detail::AssetTexts;

// Each verb follows the group's type in the message. Each ending follows the asset's name and so
// starts with the closing quote.
constexpr const char16_t* GetVerb = u" のアセットを取得しようとしました。";
constexpr const char16_t* GetEnding = u"\" を取得しようとしました。";
constexpr const char16_t* PreloadVerb = u" のアセットをプリロードしようとしました。";
constexpr const char16_t* PreloadEnding = u"\" をプリロードしようとしました。";
constexpr const char16_t* ReleaseVerb = u" のアセットをリリースしようとしました。";
constexpr const char16_t* ReleaseEnding = u"\" をリリースしようとしました。";
constexpr const char16_t* UnregisterVerb = u" のアセットを登録解除しようとしました。";
constexpr const char16_t* UnregisterEnding = u"\" を登録解除しようとしました。";

constexpr AssetTexts GetTexts{GetVerb, GetEnding, LogOnceID::AssetGetUnknownGroup, LogOnceID::AssetGetUnknownName};
constexpr AssetTexts PreloadTexts{PreloadVerb, PreloadEnding, LogOnceID::AssetPreloadUnknownGroup,
                                  LogOnceID::AssetPreloadUnknownName};
// The by-tag and group operations only call findGroup, which reads the verb and the group id.
// Their ending and name id are never used.
constexpr AssetTexts PreloadByTagTexts{PreloadVerb, PreloadEnding, LogOnceID::AssetPreloadByTagUnknownGroup,
                                       AssetTexts::EveryTime};
constexpr AssetTexts PreloadGroupTexts{PreloadVerb, PreloadEnding, LogOnceID::AssetPreloadGroupUnknownGroup,
                                       AssetTexts::EveryTime};
constexpr AssetTexts ReleaseTexts{ReleaseVerb, ReleaseEnding, LogOnceID::AssetReleaseUnknownGroup,
                                  LogOnceID::AssetReleaseUnknownName};
constexpr AssetTexts ReleaseByTagTexts{ReleaseVerb, ReleaseEnding, LogOnceID::AssetReleaseByTagUnknownGroup,
                                       AssetTexts::EveryTime};
constexpr AssetTexts ReleaseGroupTexts{ReleaseVerb, ReleaseEnding, LogOnceID::AssetReleaseGroupUnknownGroup,
                                       AssetTexts::EveryTime};
// Removing something unknown is logged as a warning on every call, unlike the other operations,
// which log a write-once failure.
constexpr AssetTexts UnregisterTexts{UnregisterVerb, UnregisterEnding, AssetTexts::EveryTime, AssetTexts::EveryTime};

// A write-once id belongs to the operation, not to the group or name that was asked for.
void report(int32 onceId, const String& text) {
  if (onceId == AssetTexts::EveryTime)
    Logger::Write(LogLevel::Warning, text);
  else
    Logger::WriteOnce(LogLevel::Fail, onceId, text);
}

bool carries(const IAsset& asset, const String& tag) {
  const Array<String>& tags = asset.getTags();
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Calls f on every asset of the group, also after a failure; true when every call gave true.
template <class Group, class F>
bool everyAsset(Group& group, F&& f) {
  bool all = true;
  // f stands before && so that it runs even when all is already false; swapping the two would stop
  // the work at the first failure. An empty group gives true.
  for (auto& entry : group) all = f(*entry.second) && all;
  return all;
}

// Calls f once for each entry of each asset's tag list that equals the tag.
template <class Group, class F>
bool everyTagged(Group& group, const String& tag, F&& f) {
  // Assets without the tag count as successes, so a tag that nobody carries gives true. An asset
  // that lists the tag twice gets f twice.
  return everyAsset(group, [&](IAsset& asset) {
    bool all = true;
    for (const String& t : asset.getTags())
      if (t == tag) all = f(asset) && all;
    return all;
  });
}

} // namespace

CAsset::CAsset() = default;

CAsset::~CAsset() = default;

CAsset::Group* CAsset::findGroup(const String& type, const AssetTexts& texts) {
  const auto it = groups_.find(type);
  // The pointer leads into groups_ itself, so changes made through it change the registry.
  if (it != groups_.end()) return &it->second;
  report(texts.groupId, u"登録されていないアセットグループ " + type + texts.verb);
  return nullptr;
}

// Logs at most one message: if the group is unknown, the name is not looked up.
IAsset* CAsset::findAsset(const String& type, std::u16string_view name, const AssetTexts& texts) {
  Group* group = findGroup(type, texts);
  if (!group) return nullptr;
  const auto it = group->find(name);
  if (it != group->end()) return it->second.get();
  report(texts.nameId, u"登録されていない " + type + u" アセット \"" + String(name) + texts.ending);
  return nullptr;
}

void CAsset::update() {
  for (auto& [type, group] : groups_) {
    // Runs for all assets, loaded or not, and ignores the results. An asset must not unregister
    // itself from its own update, because the loop still stands on its entry.
    for (auto& [name, asset] : group) asset->update();
  }
}

bool CAsset::registerAsset(const String& type, const String& name, std::unique_ptr<IAsset>&& asset, bool preloadNow) {
  // Checked before groups_[type], which would otherwise create a group for an asset that does not
  // exist.
  if (!asset) return false;
  Group& group = groups_[type];
  // The first registration wins. Nothing has been moved yet at this point, so the caller's pointer
  // still owns the rejected asset.
  if (group.contains(name)) {
    Logger::Write(LogLevel::Fail,
                  type + u" アセット名 \"" + name + u"\" はすでに登録されています。違う名前を使用してください。");
    return false;
  }
  // The asset must be reached through the map from here on, since the move has emptied the
  // parameter.
  IAsset& registered = *group.emplace(name, std::move(asset)).first->second;
  // A failed preload returns false, but the asset stays registered, so a later getAsset or preload
  // tries again. A second registration under the same name would be refused.
  return preloadNow ? registered.preload() : true;
}

IAsset* CAsset::getAsset(const String& type, std::u16string_view name) {
  IAsset* asset = findAsset(type, name, GetTexts);
  // Loads on first use; preload does nothing for an asset that is already loaded. The result is
  // null for an unknown asset and for a failed load. The registry keeps ownership, so the pointer
  // ends with unregistering.
  return asset && asset->preload() ? asset : nullptr;
}

bool CAsset::isRegistered(const String& type, const String& name) const {
  // Searches directly instead of using findAsset, so that asking about an unknown asset logs
  // nothing. It does not load anything either.
  const auto it = groups_.find(type);
  return it != groups_.end() && it->second.contains(name);
}

bool CAsset::preload(const String& type, const String& name) {
  IAsset* asset = findAsset(type, name, PreloadTexts);
  return asset && asset->preload();
}

bool CAsset::preloadByTag(const String& type, const String& tag) {
  // An unknown group gives false, while a known group without a match gives true.
  Group* group = findGroup(type, PreloadByTagTexts);
  return group && everyTagged(*group, tag, [](IAsset& a) { return a.preload(); });
}

bool CAsset::preloadGroup(const String& type) {
  Group* group = findGroup(type, PreloadGroupTexts);
  return group && everyAsset(*group, [](IAsset& a) { return a.preload(); });
}

bool CAsset::release(const String& type, const String& name) {
  IAsset* asset = findAsset(type, name, ReleaseTexts);
  // The asset keeps its entry, so getAsset can load it again.
  return asset && asset->release();
}

bool CAsset::releaseByTag(const String& type, const String& tag) {
  Group* group = findGroup(type, ReleaseByTagTexts);
  return group && everyTagged(*group, tag, [](IAsset& a) { return a.release(); });
}

bool CAsset::releaseGroup(const String& type) {
  Group* group = findGroup(type, ReleaseGroupTexts);
  return group && everyAsset(*group, [](IAsset& a) { return a.release(); });
}

void CAsset::unregister(const String& type, const String& name) {
  if (!findAsset(type, name, UnregisterTexts)) return;
  // findAsset has just proved that the group exists, so the iterator can be used unchecked.
  // Erasing the entry destroys the asset and its loaded object.
  groups_.find(type)->second.erase(name);
}

void CAsset::unregisterByTag(const String& type, const String& tag) {
  Group* group = findGroup(type, UnregisterTexts);
  if (!group) return;
  // Each asset is tested once, so a tag listed twice does no harm here. If none carries the tag,
  // nothing is removed or logged.
  std::erase_if(*group, [&](const auto& entry) { return carries(*entry.second, tag); });
}

void CAsset::unregisterGroup(const String& type) {
  // Empties the group but keeps its key. Afterwards preloadGroup for this type returns true with
  // nothing to do, and getAsset reports an unknown name instead of an unknown group.
  if (Group* group = findGroup(type, UnregisterTexts)) group->clear();
}

} // namespace tlv
