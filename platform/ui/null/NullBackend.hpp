#pragma once
// The back end without a desktop (TLV_UI_BACKEND=null): logs each box and answers its default
// button; dialogs answer nothing.
#include "platform/ui/Backend.hpp"

namespace tlv::platform::ui {

class NullBackend final : public Backend {
public:
  std::int32_t messageBox(const MessageBoxRequest& request) override;
};

} // namespace tlv::platform::ui
