/*
 * Keeps sounds in the asset registry and reloads them while the program runs. Registering wraps a
 * path and its settings in a SoundAssetData; a lookup has the registry preload that entry, then
 * copies its handle into the Sound base. The per-frame update polls the monitor that preload
 * opened and, when the file was modified, swaps in a new sound that carries on with the old one's
 * playback state.
 */
#include "asset/SoundAsset.hpp"

#include <memory>

#include "asset/CAsset.hpp"
#include "io/FileSystem.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

ITalvoAsset* registry() { return TalvoEngine::GetAsset(); }

// A copy of the registered sound's handle, or the empty sound.
Sound lookUp(const String& name) {
  ITalvoAsset* assets = registry();
  if (!assets) return Sound();
  auto* data = dynamic_cast<SoundAssetData*>(assets->getAsset(SoundAsset::GroupName(), name));
  return data ? data->sound : Sound();
}

} // namespace

SoundAsset::SoundAsset(const String& name) : Sound(lookUp(name)) {}

bool SoundAsset::Register(const String& name, const FilePath& path, const Array<String>& tags,
                          AssetParameter parameter) {
  return Register(name, path, SoundLoop(false), tags, parameter);
}

bool SoundAsset::Register(const String& name, const FilePath& path, const SoundLoop& loop, const Array<String>& tags,
                          AssetParameter parameter) {
  ITalvoAsset* assets = registry();
  if (!assets) return false;
  std::unique_ptr<IAsset> data = std::make_unique<SoundAssetData>(path, loop, 0, 2.0, tags, parameter);
  return assets->registerAsset(GroupName(), name, std::move(data), HasFlag(parameter, AssetParameter::PreloadNow));
}

bool SoundAsset::PreloadAll() {
  ITalvoAsset* assets = registry();
  return assets && assets->preloadGroup(GroupName());
}

const String& SoundAsset::GroupName() {
  static const String name(u"Sound");
  return name;
}

SoundAssetData::SoundAssetData(const FilePath& path, const SoundLoop& loop, SoundKind kind, double maxSpeed,
                               const Array<String>& tags, AssetParameter parameter, Hook onPreload, Hook onUpdate,
                               Hook onRelease)
    : maxSpeed(maxSpeed), path(path), loop(loop), kind(kind), tags(tags), parameter(parameter),
      onPreload(std::move(onPreload)), onUpdate(std::move(onUpdate)), onRelease(std::move(onRelease)) {}

bool SoundAssetData::preload() {
  if (!sound.isEmpty()) return true;
  if (onPreload) return onPreload(*this);
  // A missing file fails before a Sound is made and leaves sound empty, so the next preload tries
  // again.
  if (!FileSystem::Exists(path)) return false;
  sound = Sound(path, loop, kind, maxSpeed);
  if (!sound.isEmpty() && !FileSystem::IsResource(path)) fileMonitor.open(path);
  return !sound.isEmpty();
}

bool SoundAssetData::update() {
  if (!HasFlag(parameter, AssetParameter::HotReload)) return true;
  if (onUpdate) return onUpdate(*this);
  // Nothing loaded counts as success, because the first load belongs to preload and not to the
  // frame update.
  if (sound.isEmpty() || path.empty()) return true;
  // Taking the change clears it, whatever it was.
  if (fileMonitor.hasChanged() && fileMonitor.retrieveChange() == FileAction::Modified) {
    // The playback state has to be read before the assignment below replaces the handle, since the
    // new sound is made from path, loop, kind and maxSpeed alone.
    const bool looping = sound.isLoop();
    const uint64 begin = sound.loopBegin(), end = sound.loopEnd();
    const double left = sound.getVolumeLeft(), right = sound.getVolumeRight();
    const double speed = sound.getSpeed();
    const bool playing = sound.isPlaying();
    const uint64 position = sound.streamPosSample();
    sound = Sound(path, loop, kind, maxSpeed);
    if (!sound.isEmpty()) {
      sound.setLoop(looping, begin, end);
      sound.setVolume(left, right);
      sound.setSpeed(speed);
      sound.setPosSample(position);
      // Playing comes last, once loop, volumes, speed and position are restored, so it resumes
      // where the old sound was.
      if (playing) sound.play(0.0);
      fileMonitor.open(path);
    } else {
      // Watching stops until a later lookup loads the file again.
      fileMonitor.release();
    }
  }
  // False here means that the reload above failed, since an empty sound has already returned.
  return !sound.isEmpty();
}

bool SoundAssetData::release() {
  // With a hook set, the sound stays loaded unless the hook drops it.
  if (onRelease) return onRelease(*this);
  sound.release();
  return true;
}

} // namespace tlv
