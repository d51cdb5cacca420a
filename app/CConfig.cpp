/*
 * Stores settings as text and hands each new text to the setter registered for its key. Keys must
 * be registered before they can be set; the typed set functions format their value and go through
 * setString. The INI reader is separate: nothing here copies its entries into the settings.
 */
#include "app/CConfig.hpp"

#include "core/Format.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

CConfig::CConfig() = default;
CConfig::~CConfig() = default;

bool CConfig::init() {
  // A missing file is no error: the reader stays empty and init still succeeds.
  if (FileSystem::Exists(ConfigFilePath))
    reader_ = INIReader(ConfigFilePath);
  else
    reader_ = INIReader();
  return true;
}

String CConfig::get(const String& key) const {
  const auto it = settings_.find(key);
  return it == settings_.end() ? String() : it->second.value;
}

bool CConfig::setInt(const String& key, int32 value) { return setString(key, ToString(value)); }

bool CConfig::setDouble(const String& key, double value) { return setString(key, detail::formatDouble(value, 3)); }

bool CConfig::setBool(const String& key, bool value) { return setString(key, value ? u"true" : u"false"); }

bool CConfig::setString(const String& key, const String& text) {
  const auto it = settings_.find(key);
  if (it == settings_.end()) return false;
  // The setter decides first, so a refused text leaves the stored value as it was.
  if (it->second.setter && !it->second.setter(text)) return false;
  it->second.value = text;
  return true;
}

void CConfig::registerKey(const String& key, const String& defaultText, ConfigSetter setter) {
  settings_.try_emplace(key, Setting{defaultText, setter});
  // Run at once, so the owner of the setting receives the default without a separate call.
  if (setter) setter(defaultText);
}

INIReader& CConfig::getINI() { return reader_; }

} // namespace tlv
