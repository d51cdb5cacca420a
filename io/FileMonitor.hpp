#pragma once
// tlv::FileMonitor: the handle a caller holds on one monitored file.
#include <memory>

#include "core/Types.hpp"
#include "io/FileSystem.hpp"
#include "services/TalvoHandle.hpp"

namespace tlv {

class ITalvoFileMonitor;

enum class FileAction : int32 {
  None = 0,
  Removed = 1,  // removed, or renamed away
  Modified = 2, // created, written, or renamed into place
  Unknown = 3,
};

// Copies share the monitor; the last one releases it. The null monitor never reports a change.
class FileMonitor {
public:
  struct Handle {
    using Component = ITalvoFileMonitor;
  };

  // The null monitor.
  FileMonitor();

  // Monitors the path, replacing the monitor of another path; the same path again keeps the
  // monitor and its pending change. True when the path is monitored afterwards.
  bool open(const FilePath& path);
  bool hasChanged() const;
  // The pending change, which is then reset to None.
  FileAction retrieveChange() const;
  // Becomes the null monitor.
  void release();

private:
  std::shared_ptr<TalvoHandle<Handle>> handle_;
};

} // namespace tlv
