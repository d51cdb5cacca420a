/*
 * Keeps add-ons in a map under their names and runs them once per update. An add-on enters the map
 * only after its init has succeeded, and update stops at the first failure. The map is unordered,
 * so add-ons must not rely on running in the order they were added.
 */
#include "app/CAddon.hpp"

#include <utility>
#include <vector>

#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"

namespace tlv {

bool CAddon::update() {
  // A snapshot: an add-on may add or remove add-ons while it runs.
  std::vector<std::pair<String, std::shared_ptr<IAddon>>> snapshot(addons_.begin(), addons_.end());
  // The copied pointers share ownership, so an add-on removed during the loop stays alive and
  // still runs this frame; one added waits for the next.
  for (const auto& [name, addon] : snapshot) {
    if (!addon->update()) {
      Logger::WriteOnce(LogLevel::Fail, u"アドオン: " + name + u" の処理に失敗しました。",
                        LogOnceID::AddonUpdateFailed);
      return false;
    }
  }
  return true;
}

bool CAddon::add(const std::shared_ptr<IAddon>& addon) {
  if (!addon) return false;
  const String name = addon->name();
  if (addons_.contains(name)) {
    Logger::WriteOnce(LogLevel::Fail, u"アドオン: " + name + u" は既に登録されています。",
                      LogOnceID::AddonAlreadyRegistered);
    return false;
  }
  if (!addon->init()) {
    Logger::WriteOnce(LogLevel::Fail, u"アドオン: " + name + u" の初期化に失敗しました。", LogOnceID::AddonInitFailed);
    return false;
  }
  addons_.emplace(name, addon);
  return true;
}

void CAddon::remove(const String& name) { addons_.erase(name); }

bool CAddon::isRegistered(const String& name) const { return addons_.contains(name); }

IAddon* CAddon::get(const String& name) const {
  const auto it = addons_.find(name);
  return it == addons_.end() ? nullptr : it->second.get();
}

} // namespace tlv
