// The value types' pointer queries, answered by the input component.
#include "app/TalvoEngine.hpp"
#include "core/Geometry.hpp"
#include "input/CInput.hpp"

namespace tlv {

bool Circle::leftClicked() const {
  const ITalvoInput* input = TalvoEngine::GetInput();
  // The cursor is read only when the button went down.
  return input && input->leftClicked() && contains(input->cursorPosF());
}

} // namespace tlv
