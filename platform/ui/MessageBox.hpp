#pragma once
// Modal message boxes and dialogs: run on the window thread through the process's UI back end.
#include <cstdint>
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
  MB_ICONHAND = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_TOPMOST = 0x40000,
};
enum MessageBoxResult : std::int32_t {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
  IDTRYAGAIN = 10,
  IDCONTINUE = 11,
};

// The result of pressing the style's default button.
std::int32_t DefaultButton(std::uint32_t style);

struct MessageBoxRequest {
  const void* owner = nullptr; // the owning window, null for none
  String text;
  String caption;
  std::uint32_t style = MB_OK;
};

// Through the current back end (platform/ui/Backend.hpp).
std::int32_t ShowMessageBox(const MessageBoxRequest& request);

} // namespace tlv::platform::ui
