#include "app/CDialog.hpp"

namespace tlv {

bool CDialog::init() { return true; }
void CDialog::executeOpen() {}
void CDialog::executeSave() {}
void CDialog::executeColor() {}
void CDialog::executeFolder() {}
void CDialog::executeFont() {}

} // namespace tlv
