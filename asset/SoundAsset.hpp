#pragma once
// Sound assets: tlv::SoundAsset is a sound looked up by asset name in the registry's group
// "Sound"; tlv::SoundAssetData is what the registry keeps: the file and creation settings, the
// loaded sound, and the monitor through which a hot reload sees the file change. A reload keeps
// what is heard: loop, volumes, speed, position and whether it plays.
#include <functional>

#include "asset/Asset.hpp"
#include "audio/Sound.hpp"
#include "io/FileMonitor.hpp"

namespace tlv {

class SoundAsset : public Sound {
public:
  // The registered sound of that name, loaded first if it is not; else the empty sound.
  explicit SoundAsset(const String& name);

  // No loop.
  static bool Register(const String& name, const FilePath& path, const Array<String>& tags = {},
                       AssetParameter parameter = AssetParameter::None);
  // False when the name is taken, or when AssetParameter::PreloadNow is set and the load failed
  // (the asset stays registered then).
  static bool Register(const String& name, const FilePath& path, const SoundLoop& loop, const Array<String>& tags,
                       AssetParameter parameter);
  static bool PreloadAll();

  static const String& GroupName();
};

struct SoundAssetData : IAsset {
  // Replaces a default step when set.
  using Hook = std::function<bool(SoundAssetData&)>;

  SoundAssetData(const FilePath& path, const SoundLoop& loop, SoundKind kind, double maxSpeed,
                 const Array<String>& tags, AssetParameter parameter, Hook onPreload = {}, Hook onUpdate = {},
                 Hook onRelease = {});

  // Loads the file unless a sound is loaded; a disk file, once loaded, is monitored.
  bool preload() override;
  // With HotReload: a modification of the file seen since the last frame loads it again.
  bool update() override;
  // Drops the sound; the next preload loads the file again.
  bool release() override;
  const Array<String>& getTags() const override { return tags; }

  double maxSpeed;
  FilePath path;
  SoundLoop loop;
  SoundKind kind;
  FileMonitor fileMonitor;
  Sound sound;
  Array<String> tags;
  AssetParameter parameter;
  Hook onPreload;
  Hook onUpdate;
  Hook onRelease;
};

} // namespace tlv
