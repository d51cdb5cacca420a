/*
 * Forwards the calls of a monitor handle to the engine's file monitor component, passing the id
 * the handle holds. Without the component nothing is monitored and no change is reported.
 */
#include "io/FileMonitor.hpp"

#include "io/CFileMonitor.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

FileMonitor::FileMonitor() : handle_(TalvoHandle<Handle>::Make()) {}

bool FileMonitor::open(const FilePath& path) {
  ITalvoFileMonitor* monitor = TalvoEngine::GetFileMonitor();
  if (!monitor) return false;
  // Both sides are lower-cased full paths, so another spelling of the same file keeps the current
  // monitor.
  if (detail::lowercaseFullPath(path) != monitor->path(handle_->id())) {
    handle_ = TalvoHandle<Handle>::Make(monitor->add(path));
  }
  return handle_->id() != 0;
}

bool FileMonitor::hasChanged() const {
  ITalvoFileMonitor* monitor = TalvoEngine::GetFileMonitor();
  return monitor && monitor->hasChanged(handle_->id());
}

FileAction FileMonitor::retrieveChange() const {
  ITalvoFileMonitor* monitor = TalvoEngine::GetFileMonitor();
  return monitor ? monitor->retrieveChange(handle_->id()) : FileAction::None;
}

void FileMonitor::release() { handle_ = TalvoHandle<Handle>::Make(); }

} // namespace tlv
