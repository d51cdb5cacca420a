/*
 * Answers cursor queries from the input component's latest frame. The component is looked up on
 * each call; without one, the queries return defaults and SetTransform does nothing.
 */
#include "input/Cursor.hpp"

#include "input/CInput.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::Cursor {

namespace {
// GetTransform returns a reference, so its fallback must outlive the call.
const Mat3x2 identity{};
}

Point Pos() {
  const ITalvoInput* input = TalvoEngine::GetInput();
  return input ? input->getCursorState().pos : Point{};
}

Vec2 PosF() {
  const ITalvoInput* input = TalvoEngine::GetInput();
  return input ? input->getCursorState().posF : Vec2{};
}

bool OnClientRect() {
  const ITalvoInput* input = TalvoEngine::GetInput();
  return input && input->getCursorState().onClientRect;
}

const Mat3x2& GetTransform() {
  const ITalvoInput* input = TalvoEngine::GetInput();
  return input ? input->getCursorState().transform : identity;
}

void SetTransform(const Mat3x2& transform) {
  if (ITalvoInput* input = TalvoEngine::GetInput()) input->setTransform(transform);
}

} // namespace tlv::Cursor
