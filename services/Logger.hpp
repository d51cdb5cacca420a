#pragma once
// The log functions: any thread logs with one call; they reach the logger component.
// Without an engine (or before the logger exists) entries go to standard error, and catalogue
// messages are taken from the binary's embedded catalogue when it has one.
#include <initializer_list>
#include <mutex>
#include <optional>
#include <vector>

#include "core/Format.hpp"
#include "core/String.hpp"

namespace tlv {

class Image;

enum class LogLevel : int32 { Error = 0, Fail = 1, Warning = 2, Script = 3, App = 4, Info = 5, Debug = 6 };

// Number of a catalogue text: message n is line n + 1 of FILE/64000.
using MessageID = uint32;

namespace detail {
void writeMessage(LogLevel level, MessageID id, std::initializer_list<String> args);
} // namespace detail

namespace Logger {

void Write(LogLevel level, const String& text);
// Writes only the first time `id` is passed in the run (ids: services/LogOnceID.hpp).
void WriteOnce(LogLevel level, const String& text, int32 id);
inline void WriteOnce(LogLevel level, int32 id, const String& text) { WriteOnce(level, text, id); }
// Raw HTML, followed by CR LF; no level, no filter.
void WriteRaw(const String& text);
// An image embedded in the log (PNG or JPEG as Base64) with a caption.
void WriteImage(LogLevel level, const Image& image, const String& text);
void WriteImageOnce(LogLevel level, const Image& image, const String& text, int32 id);
// The catalogue text of `id` (message 0 for an unknown id); valid while the logger lives.
const char16_t* GetMessageText(MessageID id);

// Writes the tlv::Format of several arguments.
template <class A, class B, class... Rest>
void Write(LogLevel level, const A& a, const B& b, const Rest&... rest) {
  Write(level, Format(a, b, rest...));
}

// A catalogue message with up to three arguments filling its "{}" placeholders.
template <class... Args>
requires(sizeof...(Args) <= 3) void WriteMessage(LogLevel level, MessageID id, const Args&... args) {
  detail::writeMessage(level, id, {Format(args)...});
}

} // namespace Logger

namespace detail {

// A catalogue template filled with the arguments ("{}" in turn, "{n}" by index, "{{" and "}}"
// for braces). A template the arguments do not fit is returned as it stands.
String formatMessage(const char16_t* pattern, const std::vector<String>& args);

// Test seam: while one is alive, every log call is also recorded here (before filtering).
class LogRecorder {
public:
  struct Entry {
    LogLevel level;
    String text;                      // the text as it would be written (messages formatted)
    std::optional<MessageID> message; // set for catalogue messages
    std::vector<String> args;         // the message's arguments
    std::optional<int32> onceId;      // set for WriteOnce
    bool raw = false;                 // WriteRaw (level Info, text unchanged)
    bool image = false;               // WriteImage (the text is the caption)
  };

  LogRecorder();
  ~LogRecorder();
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  std::vector<Entry> entries() const;
  bool hasMessage(MessageID id) const;
  bool hasText(const String& text) const;
  void clear();

  // Called by the log functions.
  static void record(Entry entry);

private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

} // namespace detail

} // namespace tlv
