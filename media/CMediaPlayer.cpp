#include "media/CMediaPlayer.hpp"

namespace tlv {

bool CMediaPlayer::init() { return true; }
bool CMediaPlayer::isActive() { return false; }
bool CMediaPlayer::update() { return true; }

} // namespace tlv
