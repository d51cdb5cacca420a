/*
 * Works out which button a style makes the default, and passes message boxes on to the current
 * back end.
 */
#include "platform/ui/MessageBox.hpp"

#include <iterator>

#include "platform/ui/Backend.hpp"

namespace tlv::platform::ui {

std::int32_t DefaultButton(std::uint32_t style) {
  static const std::vector<std::int32_t> buttons[] = {
      {IDOK},        {IDOK, IDCANCEL},    {IDABORT, IDRETRY, IDIGNORE},       {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO}, {IDRETRY, IDCANCEL}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
  };
  // Style 0x103 has type 3 and index 1, hence IDNO. An unknown type falls back to OK, an index
  // past the set to its first button.
  const std::uint32_t type = style & 0xF;
  const auto& set = type < std::size(buttons) ? buttons[type] : buttons[0];
  const std::size_t index = (style >> 8) & 0xF;
  return index < set.size() ? set[index] : set[0];
}

std::int32_t ShowMessageBox(const MessageBoxRequest& request) { return CurrentBackend().messageBox(request); }

} // namespace tlv::platform::ui
