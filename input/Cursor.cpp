#include "input/Cursor.hpp"

#include "app/TalvoEngine.hpp"
#include "input/CInput.hpp"

namespace tlv::Cursor {

const Mat3x2& GetTransform() { return TalvoEngine::GetInput()->getCursorState().transform; }

void SetTransform(const Mat3x2& transform) { TalvoEngine::GetInput()->setTransform(transform); }

} // namespace tlv::Cursor
