#pragma once
// The configuration component (engine slot 1): named settings with setters, and "Engine/config.ini".
#include <string_view>
#include <unordered_map>

#include "app/Config.hpp"
#include "core/Optional.hpp"
#include "core/String.hpp"
#include "io/INIReader.hpp"

namespace tlv {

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

namespace detail {

// Reads a number from the start of the text the way the C library does in base 0 (leading blanks,
// a sign, "0x" for hexadecimal, a leading "0" for octal; text after the number ignored), with the
// 32-bit limits of a long: overflow gives INT32_MAX or INT32_MIN. Nothing when no digit was read.
Optional<int32> parseInt32Base0(std::u16string_view text);
// Likewise for an unsigned long of 32 bits: a minus sign negates modulo 2^32; overflow gives UINT32_MAX.
Optional<uint32> parseUInt32Base0(std::u16string_view text);

} // namespace detail

} // namespace tlv
