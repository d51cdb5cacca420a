/*
 * Loads an INI file into a sorted list of key and value pairs and answers look-ups from it by
 * binary search. Opening clears the old entries, parses line by line and sorts at the end; keys
 * inside a section are stored as "section.key". A syntax error rejects the whole file. The typed
 * getters share one look-up and convert the stored text at each call.
 */
#include "io/INIReader.hpp"

#include <algorithm>

#include "io/TextReader.hpp"
#include "services/Config.hpp"
#include "services/Logger.hpp"

namespace tlv {

class INIReader::CINIReader {
public:
  // Must be sorted by key whenever find runs; parse sorts it before reporting success.
  std::vector<std::pair<String, String>> entries;
  String path;
  bool loaded = false;

  // The result points into entries, so it is valid only until the next open clears them.
  const String* find(const String& key) const {
    const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const auto& entry, const String& k) { return entry.first < k; });
    // lower_bound stops at the first key not less than the wanted one, which may be a different
    // key or the end.
    if (it == entries.end() || it->first != key) return nullptr;
    return &it->second;
  }
};

namespace {

constexpr MessageID MessageOpenFailed = 41;
constexpr MessageID MessageReadFailed = 42;
constexpr MessageID MessageUnmatchedBracket = 44;
constexpr MessageID MessageDuplicateSection = 45;
constexpr MessageID MessageNoEquals = 46;
constexpr MessageID MessageKeyExpected = 47;
constexpr MessageID MessageDuplicateKey = 48;

// Parses the reader's lines into `entries`; at the first syntax error logs it and returns false.
bool parse(TextReader& reader, std::vector<std::pair<String, String>>& entries) {
  String section;
  std::vector<String> sections;
  // Keys of the current section only, so different sections may use the same key.
  std::vector<String> keys;
  uint32 lineNumber = 0;
  // Returns false so that a caller can log and leave in one statement.
  const auto fail = [&](MessageID id) {
    Logger::WriteMessage(LogLevel::Fail, id, reader.path(), lineNumber);
    return false;
  };
  String raw;
  while (reader.readLine(raw)) {
    ++lineNumber;
    const String line = raw.trimmed();
    if (line.empty() || line[0] == u';' || line[0] == u'#') continue;
    if (line[0] == u'[') {
      const auto close = line.find(u']');
      if (close == String::npos) return fail(MessageUnmatchedBracket);
      // For "[ab]" the bracket closes at 3, so two characters from position 1 are taken. Text
      // after the first "]" is ignored.
      const String name = String(line.substr(1, close - 1)).trimmed();
      if (std::find(sections.begin(), sections.end(), name) != sections.end()) return fail(MessageDuplicateSection);
      sections.push_back(name);
      section = name;
      keys.clear();
      continue;
    }
    const auto eq = line.find(u'=');
    if (eq == String::npos) return fail(MessageNoEquals);
    // The line is already trimmed, so " = 5" is caught here too.
    if (eq == 0) return fail(MessageKeyExpected);
    const String key = String(line.substr(0, eq)).trimmed();
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return fail(MessageDuplicateKey);
    keys.push_back(key);
    // Only the first "=" separates: "a=b=c" gives key "a" and value "b=c". An empty value is
    // accepted.
    const String value = String(line.substr(eq + 1)).trimmed();
    // "width=640" under "[window]" is stored as "window.width"; keys ahead of the first section
    // keep their bare name.
    entries.emplace_back(section.empty() ? key : section + u'.' + key, value);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return true;
}

} // namespace

INIReader::INIReader() : pImpl(std::make_shared<CINIReader>()) {}

// Delegating first creates the implementation object that open writes to.
INIReader::INIReader(const FilePath& path) : INIReader() { open(path); }

bool INIReader::open(const FilePath& path) {
  // Done before the file is opened, so a failed open does not leave the previous file's entries
  // answering.
  pImpl->entries.clear();
  TextReader reader(path);
  if (!reader.isOpened()) {
    pImpl->loaded = false;
    Logger::WriteMessage(LogLevel::Fail, MessageOpenFailed, path);
    return false;
  }
  if (!parse(reader, pImpl->entries)) {
    // Entries read before the faulty line are dropped: a malformed file answers nothing.
    pImpl->entries.clear();
    pImpl->loaded = false;
    // Follows the message from parse, which gave the line number and the kind of error.
    Logger::WriteMessage(LogLevel::Fail, MessageReadFailed, path);
    return false;
  }
  pImpl->path = path;
  pImpl->loaded = true;
  return true;
}

Optional<String> INIReader::getOptional(const String& key) const {
  if (const String* value = pImpl->find(key)) return *value;
  return none;
}

Optional<bool> INIReader::getOptionalBool(const String& key) const {
  if (const String* value = pImpl->find(key)) return ParseBool(*value);
  return none;
}

Optional<uint32> INIReader::getOptionalUInt32(const String& key) const {
  if (const String* value = pImpl->find(key)) return detail::parseUInt32Base0(*value);
  return none;
}

String INIReader::getOr(const String& key, const String& defaultValue) const {
  if (const String* value = pImpl->find(key)) return *value;
  // Reached only when the key is missing; a key present with an empty value returns the empty
  // string.
  return defaultValue;
}

} // namespace tlv
