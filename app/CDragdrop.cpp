/*
 * Gathers dropped files under a mutex until the user thread takes them. onDropFiles appends paths
 * and records the point, takeFilePaths empties the list, and refusing drops discards what is
 * waiting. Calls to the window and the file system are made with the mutex released, so they do
 * not hold up the other thread.
 */
#include "app/CDragdrop.hpp"

#include "app/CWindow.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

bool CDragdrop::init() {
  if (ITalvoWindow* window = TalvoEngine::GetWindow()) windowHandle_ = window->getHandle();
  return true;
}

bool CDragdrop::isAccepting() const {
  std::lock_guard lock(mutex_);
  return accepting_;
}

void CDragdrop::setAccepting(bool accepting) {
  {
    std::lock_guard lock(mutex_);
    // An unchanged setting ends here, so the window is told only about real changes.
    if (accepting == accepting_) return;
    accepting_ = accepting;
    if (!accepting) droppedPaths_.clear();
  }
  // A refusing window stops announcing itself as a drop target.
  if (ITalvoWindow* window = TalvoEngine::GetWindow()) window->acceptDrops(accepting);
}

bool CDragdrop::hasNewFilePaths() const {
  std::lock_guard lock(mutex_);
  return !droppedPaths_.empty();
}

Array<FilePath> CDragdrop::takeFilePaths() {
  std::lock_guard lock(mutex_);
  // The list is moved out, then cleared to give it a definite state: a second call without a new
  // drop returns an empty array.
  Array<FilePath> taken = std::move(droppedPaths_);
  droppedPaths_.clear();
  return taken;
}

Point CDragdrop::getDropPosition() const {
  std::lock_guard lock(mutex_);
  return dropPosition_;
}

void CDragdrop::onDropFiles(const Array<String>& paths, const Point& point) {
  {
    std::lock_guard lock(mutex_);
    // A window that refuses files takes no drop.
    if (!accepting_) return;
  }
  // Resolved into a local array before the lock is taken again, which keeps the locked part short.
  Array<FilePath> full;
  full.reserve(paths.size());
  for (const String& path : paths) full.push_back(FileSystem::FullPath(path));
  std::lock_guard lock(mutex_);
  dropPosition_ = point;
  // Drops add up: two files and then three, with no take between, leave five in order of arrival.
  // The position is that of the last drop alone.
  droppedPaths_.insert(droppedPaths_.end(), full.begin(), full.end());
}

void CDragdrop::clear() {
  std::lock_guard lock(mutex_);
  droppedPaths_.clear();
}

namespace DragDrop {

namespace {
// Fetched anew for each use; without a component the functions below report no files, and
// AcceptFilePaths and Clear do nothing.
ITalvoDragdrop* component() { return TalvoEngine::GetDragdrop(); }
} // namespace

bool IsAccepting() { return component() && component()->isAccepting(); }
void AcceptFilePaths(bool accept) {
  if (ITalvoDragdrop* d = component()) d->setAccepting(accept);
}
bool HasNewFilePaths() { return component() && component()->hasNewFilePaths(); }
Array<FilePath> GetDroppedFilePaths() { return component() ? component()->takeFilePaths() : Array<FilePath>{}; }
Point DropPosition() { return component() ? component()->getDropPosition() : Point{}; }
void Clear() {
  if (ITalvoDragdrop* d = component()) d->clear();
}

} // namespace DragDrop

} // namespace tlv
