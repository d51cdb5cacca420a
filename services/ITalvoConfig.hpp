#pragma once
// The configuration component's interface (engine slot 1): named settings with setters, and the
// reader of "Engine/config.ini".
#include "core/String.hpp"
#include "services/Config.hpp"

namespace tlv {

class INIReader;

class ITalvoConfig {
public:
  virtual ~ITalvoConfig() = default;
  // Loads "Engine/config.ini"; always true (the result is not used).
  virtual bool init() = 0;
  // The current text of a registered setting; empty when the key is not registered.
  virtual String get(const String& key) const = 0;
  virtual bool setInt(const String& key, int32 value) = 0;
  virtual bool setDouble(const String& key, double value) = 0;
  virtual bool setBool(const String& key, bool value) = 0;
  // Passes the text through the setting's setter; false for an unknown key or a refused text.
  virtual bool setString(const String& key, const String& text) = 0;
  // Registers a setting and applies its default through the setter. A key registered before keeps
  // its first entry (the new setter is still called with its own default).
  virtual void registerKey(const String& key, const String& defaultText, ConfigSetter setter) = 0;
  // The configuration file's reader (empty before init and when the file is absent).
  virtual INIReader& getINI() = 0;
};

} // namespace tlv
