/*
 * Plays one video at a time by passing calls to the current CPlayer. open() shuts the old player
 * down and replaces it; the other methods take their own shared pointer through player(), so the
 * lock is held only for the copy, and the player outlives the call even if it is replaced
 * meanwhile. Without a player, actions do nothing or return false and queries give neutral values.
 */
#include "media/CMediaPlayer.hpp"

#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

CMediaPlayer::CMediaPlayer() = default;

CMediaPlayer::~CMediaPlayer() {
  // Shut down explicitly, since a shared pointer held elsewhere may keep the player alive after it
  // is dropped here.
  if (std::shared_ptr<CPlayer> p = player()) p->shutdown();
  setPlayer(nullptr);
}

bool CMediaPlayer::init() {
  ITalvoMF* mf = TalvoEngine::GetMF();
  return mf && mf->getFunctions(&functions_);
}

std::shared_ptr<CPlayer> CMediaPlayer::player() const {
  std::lock_guard lock(lock_);
  return player_;
}

void CMediaPlayer::setPlayer(std::shared_ptr<CPlayer> player) {
  std::lock_guard lock(lock_);
  player_ = std::move(player);
}

bool CMediaPlayer::open(const FilePath& path) {
  if (std::shared_ptr<CPlayer> old = player()) {
    old->shutdown();
    setPlayer(nullptr);
  }
  // The old player is already gone at this point, so a refused extension leaves none.
  const String ext = FileSystem::Extension(path);
  if (ext != u"avi" && ext != u"mp4" && ext != u"wmv" && ext != u"mov") {
    Logger::Write(LogLevel::Fail, u"failed: CMediaPlayer::open() 対応していない拡張子のファイルです。");
    return false;
  }
  std::shared_ptr<CPlayer> p;
  if (CPlayer::create(&p) < 0) return false;
  // Set before openURL(), so that events handled while the file opens find their player in
  // handleEvent().
  setPlayer(p);
  if (p->openURL(path) < 0) return false;
  // Waits at most 50 times 50 ms, about 2.5 s, for the video output. open() returns true even
  // without it; isOpened() tells whether it is there.
  for (int32 i = 0; i < ReadyPolls; ++i)
    if (p->waitForVideoOutput(ReadyPollMs)) break;
  return true;
}

bool CMediaPlayer::play(const Rect& region) {
  std::shared_ptr<CPlayer> p = player();
  return p && p->play(region) >= 0;
}

bool CMediaPlayer::play() {
  std::shared_ptr<CPlayer> p = player();
  if (!p) return false;
  const Size size = p->nativeSize();
  return p->play(Rect{0, 0, size.width, size.height}) >= 0;
}

void CMediaPlayer::pause() {
  if (std::shared_ptr<CPlayer> p = player()) p->pause();
}

void CMediaPlayer::stop() {
  if (std::shared_ptr<CPlayer> p = player()) p->stop();
}

void CMediaPlayer::setVolume(double volume) {
  if (std::shared_ptr<CPlayer> p = player()) p->setVolume(volume);
}

double CMediaPlayer::getVolume() {
  std::shared_ptr<CPlayer> p = player();
  return p ? p->getVolume() : 1.0;
}

bool CMediaPlayer::isOpened() {
  std::shared_ptr<CPlayer> p = player();
  return p && p->hasVideoOutput();
}

bool CMediaPlayer::hasAudio() {
  std::shared_ptr<CPlayer> p = player();
  return p && p->hasAudioControl();
}

double CMediaPlayer::lengthSec() {
  std::shared_ptr<CPlayer> p = player();
  return p ? p->lengthSec() : 0.0;
}

double CMediaPlayer::positionSec() {
  std::shared_ptr<CPlayer> p = player();
  return p ? p->positionSec() : 0.0;
}

Size CMediaPlayer::videoSize() {
  std::shared_ptr<CPlayer> p = player();
  return p ? p->nativeSize() : Size{0, 0};
}

bool CMediaPlayer::grabFrame(Image& image) {
  std::shared_ptr<CPlayer> p = player();
  return p && p->grabFrame(image);
}

void CMediaPlayer::repaint() {
  std::shared_ptr<CPlayer> p = player();
  if (p && p->hasVideoOutput()) p->repaint();
}

void CMediaPlayer::handleEvent(std::uintptr_t payload) {
  // The record is freed in every case.
  const std::unique_ptr<PlayerEventRecord> record(reinterpret_cast<PlayerEventRecord*>(payload));
  if (!record) return;
  std::shared_ptr<CPlayer> p = player();
  // An event still queued from a replaced player does not match the current serial and is dropped.
  if (p && p->serial() == record->serial) p->handleEvent(*record);
}

bool CMediaPlayer::isVideoActive() {
  std::shared_ptr<CPlayer> p = player();
  if (!p) return false;
  // Read once, so all three comparisons see the same state.
  const PlayerState s = p->state();
  return s == PlayerState::Started || s == PlayerState::Paused || s == PlayerState::Closing;
}

void CMediaPlayer::showFrame() {
  if (std::shared_ptr<CPlayer> p = player()) p->showFrame();
}

} // namespace tlv
