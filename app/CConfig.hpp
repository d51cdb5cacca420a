#pragma once
// The configuration component (engine slot 1): named settings with setters, and "Engine/config.ini".
#include <unordered_map>

#include "core/String.hpp"
#include "io/INIReader.hpp"
#include "services/ITalvoConfig.hpp"

namespace tlv {

class CConfig : public ITalvoConfig {
public:
  CConfig();
  ~CConfig() override;

  bool init() override;
  String get(const String& key) const override;
  bool setInt(const String& key, int32 value) override;
  bool setDouble(const String& key, double value) override;
  bool setBool(const String& key, bool value) override;
  bool setString(const String& key, const String& text) override;
  void registerKey(const String& key, const String& defaultText, ConfigSetter setter) override;
  INIReader& getINI() override;

  // The file init reads, relative to the working directory.
  static constexpr const char16_t* ConfigFilePath = u"Engine/config.ini";

private:
  struct Setting {
    String value;
    ConfigSetter setter;
  };
  std::unordered_map<String, Setting> settings_;
  INIReader reader_;
};

} // namespace tlv
