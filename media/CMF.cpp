#include "media/CMF.hpp"

namespace tlv {

bool CMF::init() { return true; }

Wave CMF::decodeFile(const FilePath&) { return {}; }

bool CMF::encode(const FilePath&, const Wave&, AudioFormat, int32, int32) { return false; }

} // namespace tlv
