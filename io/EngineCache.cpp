/*
 * Works out one cache folder per user and unpacks data embedded in the executable into it on
 * demand. A request for a data file checks the index, takes the folder, and returns the path at
 * once if the file is already there; otherwise the resource is opened, missing folders are created
 * and the content is written. The folder name is computed once and kept under one mutex, while a
 * second mutex lets one unpacking run at a time.
 */
#include "io/EngineCache.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "core/TextConversion.hpp"
#include "io/BinaryReader.hpp"
#include "io/FileSystem.hpp"
#include "io/ZIPReader.hpp"

namespace tlv::detail {

namespace {

// Slots not filled here keep an empty name, which getEngineDataFilePath takes as unused and
// answers with an empty path.
std::array<EngineDataFile, DataFileCount> makeDataFiles() {
  std::array<EngineDataFile, DataFileCount> table{};
  table[40] = {true, u"facePhoto.xml"};
  table[41] = {true, u"faceAnime.xml"};
  return table;
}

std::mutex cacheMutex;
String cacheDirectory; // guarded by cacheMutex

// An absolute path from the environment, else empty.
std::string absoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  // A relative value counts as unset, so the cache never depends on the working directory through
  // these variables.
  if (!value || value[0] != '/') return {};
  std::string path = value;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Creates every missing folder of the cache folder's chain through the file-system functions
// (which log their failures), then makes the new ones readable by the user alone.
bool createPrivateDirectories(const String& folder) {
  const auto sys = systemPath(folder);
  if (!sys) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  // Collected before anything is created, since afterwards new folders could not be told from
  // those that already existed and must keep their permissions.
  std::vector<fs::path> missing;
  fs::path chain = fs::path(*sys).lexically_normal();
  // A trailing "/" leaves an empty last component; dropping it keeps the same folder from being
  // listed twice.
  if (!chain.has_filename()) chain = chain.parent_path();
  for (fs::path p = chain; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    // The root is its own parent, so without this the loop would not end if the root could not be
    // queried.
    if (p == p.parent_path()) break;
  }
  if (!FileSystem::CreateDirectories(folder)) return false;
  for (const fs::path& p : missing) fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
  return true;
}

bool unpack(int32 index, const String& folder) {
  const EngineDataFile& entry = EngineDataFiles[static_cast<std::size_t>(index)];
  // Index 40 gives "/64040", the form of a resource path. Opening it before creating folders means
  // a missing resource leaves nothing behind on disk.
  BinaryReader reader(u"/" + ToString(FirstDataFileResource + index));
  if (!reader.isOpened()) return false;
  if (!createPrivateDirectories(folder)) return false;
  if (entry.zipped) {
    ZIPReader zip;
    if (!zip.open(std::make_shared<BinaryReader>(std::move(reader)))) return false;
    return zip.extractAll(folder);
  }
  return reader.readAll().save(folder + entry.name);
}

} // namespace

const std::array<EngineDataFile, DataFileCount> EngineDataFiles = makeDataFiles();

const std::array<String, EngineFontCount> EngineFontFileNames = {
    u"umeplus-p-gothic", u"mplus-1p-thin", u"mplus-1p-light", u"mplus-1p-regular",
    u"mplus-1p-medium",  u"mplus-1p-bold", u"mplus-1p-heavy", u"mplus-1p-black",
};

const std::array<String, EngineFontCount> EngineTypefaceNames = {
    u"UmePlus P Gothic", u"M+ 1p thin", u"M+ 1p light", u"M+ 1p",
    u"M+ 1p medium",     u"M+ 1p bold", u"M+ 1p heavy", u"M+ 1p black",
};

String computeEngineCacheDirectory() {
  std::string base = absoluteEnv("XDG_CACHE_HOME");
  if (base.empty()) {
    const std::string home = absoluteEnv("HOME");
    // A home of "/" is replaced by nothing, giving "/.cache" instead of "//.cache".
    if (!home.empty()) base = (home == "/" ? std::string() : home) + "/.cache";
  }
  if (base.empty()) return u"_TEMP/";
  return FromUTF8(base) + u"/Talvo/" + ToString(EngineBuildNumber) + u"/x86/";
}

String getEngineCacheDirectory() {
  std::lock_guard lock(cacheMutex);
  // Empty means not computed yet; computeEngineCacheDirectory never returns an empty string.
  if (cacheDirectory.empty()) cacheDirectory = computeEngineCacheDirectory();
  return cacheDirectory;
}

void resetEngineCacheDirectory() {
  std::lock_guard lock(cacheMutex);
  cacheDirectory.clear();
}

FilePath getEngineDataFilePath(int32 index) {
  if (index < 0 || index >= DataFileCount) return {};
  const String& name = EngineDataFiles[static_cast<std::size_t>(index)].name;
  if (name.empty()) return {}; // an unused slot names no file
  // Read once, so the path and the unpacking agree even if the kept folder is reset meanwhile.
  // cacheMutex is already released when unpackMutex is taken.
  const String folder = getEngineCacheDirectory();
  const FilePath path = folder + name;
  // One unpacking at a time: a second caller waits, then finds the file.
  static std::mutex unpackMutex;
  std::lock_guard lock(unpackMutex);
  if (FileSystem::Exists(path)) return path;
  // The second check matters for a ZIP: its extraction can succeed without producing a file of the
  // expected name.
  if (!unpack(index, folder) || !FileSystem::Exists(path)) return {};
  return path;
}

} // namespace tlv::detail
