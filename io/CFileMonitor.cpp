#include "io/CFileMonitor.hpp"

#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/TextConversion.hpp"
#include "platform/os/Files.hpp"
#include "platform/os/Watcher.hpp"
#include "services/HandleManager.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

// "/a/b/c" gives "/a/b"; "/a" gives "/".
std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFolder(const std::string& path) { return platform::Status(path).kind == platform::FileKind::Directory; }

FileAction actionOf(platform::WatchChange change) {
  switch (change) {
  case platform::WatchChange::Created:
  case platform::WatchChange::Modified:
  case platform::WatchChange::MovedTo: return FileAction::Modified;
  case platform::WatchChange::Deleted:
  case platform::WatchChange::MovedFrom: return FileAction::Removed;
  default: return FileAction::Unknown;
  }
}

void fail(const char16_t* text) { Logger::Write(LogLevel::Fail, String(text)); }

} // namespace

class CFileMonitor::Tables {
public:
  struct PathEntry {
    int32 refCount = 0;
    FileAction action = FileAction::None;
    std::string file;      // the file as the system names it
    int watch = -1;        // the watch serving it; -1 while none could be set
    std::string awaited;   // the entry of the watched folder that concerns the file, as named there
    bool atParent = false; // the watched folder is the file's own folder
  };
  struct WatchUse {
    std::string folder;
    // The path keys served by this watch, by the entry name they await (matched exactly: two
    // names that differ in case are two files).
    std::unordered_map<std::string, std::unordered_set<String>> byName;
    std::size_t keyCount = 0;
  };

  ~Tables() {
    handles.clear();
    paths.clear();
    watches.clear();
  }

  HandleManager<FileMonitorData> handles{u"FileMonitor"};
  platform::Watcher watcher;
  std::unordered_map<String, PathEntry> paths;
  std::unordered_map<int, WatchUse> watches;

  PathEntry* entryOf(uint32 id) {
    const auto data = handles.get(id);
    if (!data || data->volumeKey.empty() || data->pathKey.empty()) return nullptr;
    const auto it = paths.find(data->pathKey);
    return it == paths.end() ? nullptr : &it->second;
  }

  void registerKey(const String& key, const std::string& file) {
    PathEntry& entry = paths[key];
    if (entry.refCount == 0) {
      entry.file = file;
      resolve(key, entry, true);
    }
    ++entry.refCount;
  }

  void unregisterKey(const String& key) {
    const auto it = paths.find(key);
    if (it == paths.end()) return;
    if (--it->second.refCount > 0) return;
    detach(key, it->second);
    paths.erase(it);
  }

  // Watches the file's own folder, or its nearest existing ancestor while that is missing.
  // A file found in place once its folder appears counts as created.
  void resolve(const String& key, PathEntry& entry, bool initial) {
    const std::string parent = folderOf(entry.file);
    std::string folder = parent;
    std::string awaited = nameOf(entry.file);
    int watch = -1;
    for (;;) {
      if (isFolder(folder)) {
        watch = watcher.add(folder);
        if (watch >= 0) break;
      }
      if (folder == "/") break;
      awaited = nameOf(folder);
      folder = folderOf(folder);
    }
    const bool wasAtParent = entry.atParent;
    if (watch != entry.watch || awaited != entry.awaited) {
      if (watch >= 0) {
        WatchUse& use = watches[watch];
        use.folder = folder;
        if (use.byName[awaited].insert(key).second) ++use.keyCount;
      }
      if (watch == entry.watch)
        forget(key, entry); // the same watch, another entry awaited
      else
        detach(key, entry);
    }
    entry.watch = watch;
    entry.awaited = awaited;
    entry.atParent = watch >= 0 && folder == parent;
    if (!initial && entry.atParent && !wasAtParent && platform::Status(entry.file).kind != platform::FileKind::None) {
      entry.action = FileAction::Modified;
    }
  }

  // Takes the key from its watch's table of awaited names.
  void forget(const String& key, const PathEntry& entry) {
    const auto it = watches.find(entry.watch);
    if (it == watches.end()) return;
    auto& byName = it->second.byName;
    const auto name = byName.find(entry.awaited);
    if (name == byName.end()) return;
    if (name->second.erase(key) > 0) --it->second.keyCount;
    if (name->second.empty()) byName.erase(name);
  }

  void detach(const String& key, PathEntry& entry) {
    if (entry.watch < 0) return;
    forget(key, entry);
    const auto it = watches.find(entry.watch);
    if (it != watches.end() && it->second.keyCount == 0) {
      watcher.remove(entry.watch);
      watches.erase(it);
    }
    entry.watch = -1;
  }

  void update() {
    const auto events = watcher.read();
    if (events.empty()) return;
    std::vector<String> moved;    // entries whose watch must be set again
    std::unordered_set<int> gone; // watches whose folder left its place in this batch
    bool overflow = false;
    for (const auto& event : events) {
      if (event.change == platform::WatchChange::Overflow) {
        overflow = true;
        continue;
      }
      const auto it = watches.find(event.watch);
      if (it == watches.end() || gone.contains(event.watch)) continue;
      if (event.change == platform::WatchChange::FolderGone || event.change == platform::WatchChange::Ignored) {
        // Later events of this watch concern the folder at its new place, or nothing.
        gone.insert(event.watch);
        for (const auto& [name, keys] : it->second.byName) moved.insert(moved.end(), keys.begin(), keys.end());
        continue;
      }
      const auto awaiting = it->second.byName.find(event.name);
      if (awaiting == it->second.byName.end()) continue;
      for (const String& key : awaiting->second) {
        PathEntry& entry = paths.at(key);
        if (entry.atParent) {
          entry.action = actionOf(event.change);
        } else if (event.change == platform::WatchChange::Created || event.change == platform::WatchChange::MovedTo) {
          moved.push_back(key); // a folder on the way to the file appeared
        }
      }
    }
    for (const String& key : moved) {
      const auto it = paths.find(key);
      if (it != paths.end()) resolve(key, it->second, false);
    }
    if (overflow) {
      Logger::Write(LogLevel::Warning,
                    String(u"CFileMonitor: 変更通知があふれました。監視中のすべてのファイルを変更ありとします。"));
      for (auto& [key, entry] : paths) {
        resolve(key, entry, false);
        // What happened meanwhile is lost: a file gone by now was removed, any other changed.
        entry.action =
            platform::Status(entry.file).kind == platform::FileKind::None ? FileAction::Removed : FileAction::Modified;
      }
    }
  }
};

CFileMonitor::CFileMonitor() : tables_(std::make_unique<Tables>()) {}

CFileMonitor::~CFileMonitor() = default;

bool CFileMonitor::init() {
  try {
    tables_->handles.setNullData(std::make_shared<FileMonitorData>());
  } catch (const std::bad_alloc&) {
    fail(u"CFileMonitor: Null FileMonitor の作成に失敗しました。");
    return false;
  }
  return true;
}

uint32 CFileMonitor::add(const FilePath& path) {
  if (path.empty() || path == u"/") {
    fail(u"CFileMonitor: ファイル名が空文字列です");
    return 0;
  }
  if (detail::isResourcePath(path)) {
    fail(u"CFileMonitor: リソースはモニタリングできません");
    return 0;
  }
  const FilePath volume = FileSystem::VolumePath(path);
  // The root folder "/" is a mount point too, though no file-system function takes it.
  const auto volumeFolder = detail::systemPath(volume);
  if (volume.empty() || !volumeFolder || !isFolder(*volumeFolder)) {
    fail(u"CFileMonitor: 存在しないボリュームパスです");
    return 0;
  }
  FilePath full = FileSystem::FullPath(path);
  std::shared_ptr<FileMonitorData> data;
  try {
    data = std::make_shared<FileMonitorData>(FileMonitorData{volume.lowercased(), full.lowercased()});
  } catch (const std::bad_alloc&) {}
  const auto file = detail::systemPath(full);
  if (!data || !file) {
    fail(u"CFileMonitor: FileMonitor の作成に失敗しました。");
    return 0;
  }
  std::string system = *file;
  while (system.size() > 1 && system.back() == '/') system.pop_back();
  tables_->registerKey(data->pathKey, system);
  const uint32 id = tables_->handles.add(data);
  if (id == 0) tables_->unregisterKey(data->pathKey);
  return id;
}

void CFileMonitor::release(uint32 id) {
  if (const auto data = tables_->handles.get(id); data && !data->volumeKey.empty() && !data->pathKey.empty()) {
    tables_->unregisterKey(data->pathKey);
  }
  if (id == 0) return;
  tables_->handles.erase(id);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetReleased();
}

void CFileMonitor::update() { tables_->update(); }

bool CFileMonitor::hasChanged(uint32 id) {
  const auto* entry = tables_->entryOf(id);
  return entry && entry->action != FileAction::None;
}

FileAction CFileMonitor::retrieveChange(uint32 id) {
  auto* entry = tables_->entryOf(id);
  if (!entry) return FileAction::None;
  const FileAction action = entry->action;
  entry->action = FileAction::None;
  return action;
}

String CFileMonitor::path(uint32 id) {
  const auto data = tables_->handles.get(id);
  return data ? data->pathKey : String();
}

std::size_t CFileMonitor::watchedFolderCount() const { return tables_->watches.size(); }

} // namespace tlv
