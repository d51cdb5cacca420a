/*
 * Passes log entries to the live LogRecorder objects, which keep them in memory for queries, and
 * prints them to standard error. Recorders join a shared list when constructed and leave it when
 * destroyed. WriteRaw prints without recording.
 */
#include "app/Logger.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "core/TextConversion.hpp"

namespace tlv {

namespace {

// Guards the list below. record() takes this before a recorder's own mutex_; keep that order,
// since the reverse elsewhere could deadlock.
std::mutex recorderMutex;
std::vector<detail::LogRecorder*> recorders;

// Until the logger component is built, entries go to standard error.
void emit(LogLevel level, const String& text) {
  static const char* const prefixes[] = {"[error]", "[fail]", "[warning]", "[script]", "[app]", "[info]", "[debug]"};
  const auto l = static_cast<int32>(level);
  // Keeps the index inside the seven prefixes; any other level prints nothing.
  if (l < 0 || l > 6) return;
  const std::string utf8 = ToUTF8(text);
  std::fprintf(stderr, "%s %s\n", prefixes[l], utf8.c_str());
}

} // namespace

namespace detail {

LogRecorder::LogRecorder() {
  std::lock_guard lock(recorderMutex);
  recorders.push_back(this);
}

LogRecorder::~LogRecorder() {
  // Waits for a record() in progress, so no entry is pushed into a destroyed recorder.
  std::lock_guard lock(recorderMutex);
  recorders.erase(std::remove(recorders.begin(), recorders.end(), this), recorders.end());
}

std::vector<LogRecorder::Entry> LogRecorder::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool LogRecorder::hasMessage(MessageID id) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.message == id; });
}

bool LogRecorder::hasText(const String& text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.text == text; });
}

void LogRecorder::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

void LogRecorder::record(Entry entry) {
  std::lock_guard lock(recorderMutex);
  for (auto* r : recorders) {
    std::lock_guard inner(r->mutex_);
    // Each recorder gets its own copy.
    r->entries_.push_back(entry);
  }
}

void writeMessage(LogLevel level, MessageID id, std::initializer_list<String> args) {
  // The arguments "a" and "b" give "message ", the id, then " a b".
  String text = Format(u"message ", id);
  for (const auto& a : args) text += u" " + a;
  LogRecorder::record({level, text, id, std::vector<String>(args), std::nullopt});
  emit(level, text);
}

} // namespace detail

namespace Logger {

void Write(LogLevel level, const String& text) {
  detail::LogRecorder::record({level, text, std::nullopt, {}, std::nullopt});
  emit(level, text);
}

void WriteOnce(LogLevel level, const String& text, int32 id) {
  static std::mutex m;
  static std::vector<int32> seen;
  // Recorded on every call; only the printing happens once per id, whatever the text or level.
  detail::LogRecorder::record({level, text, std::nullopt, {}, id});
  std::lock_guard lock(m);
  if (std::find(seen.begin(), seen.end(), id) != seen.end()) return;
  seen.push_back(id);
  emit(level, text);
}

void WriteRaw(const String& text) { emit(LogLevel::Debug, text); }

const char16_t* GetMessageText(MessageID) { return u""; }

} // namespace Logger

} // namespace tlv
