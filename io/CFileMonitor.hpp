#pragma once
// The file monitor component (engine slot 5): tells when a monitored file was changed,
// created, removed or renamed. The folder holding each monitored file is watched (the nearest
// existing ancestor while that folder does not exist yet); update() reads every queued change
// once per frame, without waiting.
#include <cstddef>
#include <memory>

#include "core/String.hpp"
#include "core/Types.hpp"
#include "io/FileMonitor.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

// One monitor: the keys of the file it watches.
struct FileMonitorData {
  String volumeKey; // the lower-cased mount point holding the file
  String pathKey;   // the lower-cased full path of the file
};

class ITalvoFileMonitor {
public:
  virtual ~ITalvoFileMonitor() = default;
  virtual bool init() = 0;
  virtual uint32 add(const FilePath& path) = 0;
  virtual void release(uint32 id) = 0;
  virtual void update() = 0;
  virtual bool hasChanged(uint32 id) = 0;
  virtual FileAction retrieveChange(uint32 id) = 0;
  virtual String path(uint32 id) = 0;
};

class CFileMonitor : public ITalvoFileMonitor {
public:
  CFileMonitor();
  ~CFileMonitor() override;

  bool init() override;
  // A new monitor on the file (which need not exist yet); 0 on failure.
  uint32 add(const FilePath& path) override;
  void release(uint32 id) override;
  void update() override;
  bool hasChanged(uint32 id) override;
  // The pending change, which is reset to None.
  FileAction retrieveChange(uint32 id) override;
  // The path key of the monitor.
  String path(uint32 id) override;

  // Folders watched now (for tests and diagnostics).
  std::size_t watchedFolderCount() const;

  class Tables;

private:
  std::unique_ptr<Tables> tables_;
};

} // namespace tlv
