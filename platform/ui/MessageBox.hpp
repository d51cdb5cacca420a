#pragma once
// Modal message boxes: run on the window thread through the process's UI back end.
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "core/String.hpp"

namespace tlv::platform::ui {

// Button sets and results, numbered as the engine's callers pass and expect them.
enum MessageBoxStyle : std::uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_CANCELTRYCONTINUE = 0x6,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
};
enum MessageBoxResult : std::int32_t {
  IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7, IDTRYAGAIN = 10, IDCONTINUE = 11,
};

// The result of pressing the style's default button.
std::int32_t DefaultButton(std::uint32_t style);

struct MessageBoxRequest {
  const void* owner = nullptr; // the owning window, null for none
  String text;
  String caption;
  std::uint32_t style = MB_OK;
};

class Backend {
public:
  virtual ~Backend() = default;
  virtual std::int32_t messageBox(const MessageBoxRequest& request) = 0;
};

// With no display: logs the box and answers its default button.
class NoDisplayBackend final : public Backend {
public:
  std::int32_t messageBox(const MessageBoxRequest& request) override;
};

// Test back end: records every box and answers the queued results (else the default button).
class ScriptedBackend final : public Backend {
public:
  void queueResult(std::int32_t result);
  std::int32_t messageBox(const MessageBoxRequest& request) override;
  std::vector<MessageBoxRequest> requests() const;

private:
  mutable std::mutex mutex_;
  std::deque<std::int32_t> results_;
  std::vector<MessageBoxRequest> requests_;
};

// The process's back end: an installed one, else the no-display one.
Backend& CurrentBackend();

class ScopedBackend {
public:
  explicit ScopedBackend(Backend& backend);
  ~ScopedBackend();
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
  Backend* previous_;
};

std::int32_t ShowMessageBox(const MessageBoxRequest& request);

} // namespace tlv::platform::ui
