#pragma once
// The engine cache folder and the data files the executable carries for it.
//
// Data that must exist as real files (engine fonts, face cascades) is embedded zipped and
// unpacked into a per-user cache folder on first use; later runs find it there.
#include <array>

#include "core/String.hpp"
#include "core/Types.hpp"
#include "io/FileSystem.hpp"

namespace tlv::detail {

// Build number in the cache folder's name.
inline constexpr int32 EngineBuildNumber = 20160812;

// Entry n of the data-file table describes FILE resource FirstDataFileResource + n.
inline constexpr int32 FirstDataFileResource = 64000;
inline constexpr int32 DataFileCount = 42;

struct EngineDataFile {
  bool zipped = false; // a ZIP whose entries are unpacked into the cache folder
  String name;         // the file's name inside the cache folder
};

// Indexes 40 and 41: the photo and the anime-face cascades.
extern const std::array<EngineDataFile, DataFileCount> EngineDataFiles;

// Engine font i is FILE resource FirstFontResource + i, a ZIP of the single entry name + ".ttf";
// the font component unpacks it into the "fonts/" subfolder of the cache folder.
inline constexpr int32 FirstFontResource = 64600;
inline constexpr int32 EngineFontCount = 8;
extern const std::array<String, EngineFontCount> EngineFontFileNames;
// The typeface names of the engine fonts, in the order of the file names.
extern const std::array<String, EngineFontCount> EngineTypefaceNames;

// The engine cache folder, ending with "/": $XDG_CACHE_HOME (else $HOME/.cache) followed by
// "Talvo/20160812/x86/", or "_TEMP/" below the working directory when neither is set.
// Computed on the first call and kept for the process.
String getEngineCacheDirectory();

// The path of data file `index` in the cache folder, unpacked there first when it is missing
// (the folders it creates are private to the user). Empty on failure or for an index
// outside 0 to 41 or of an unused slot. Safe to call from several threads.
FilePath getEngineDataFilePath(int32 index);

// The folder getEngineCacheDirectory would choose for the current environment.
String computeEngineCacheDirectory();
// Test seam: forgets the kept folder, so the next request computes it again.
void resetEngineCacheDirectory();

} // namespace tlv::detail
