#pragma once
// The drag-and-drop component (engine slot 21): files dropped on the main window, collected on
// the window thread and taken on the user thread.
#include <mutex>

#include "app/Dragdrop.hpp"
#include "core/Array.hpp"
#include "core/Geometry.hpp"
#include "core/String.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

class ITalvoDragdrop {
public:
  virtual ~ITalvoDragdrop() = default;
  virtual bool init() = 0;
  virtual bool isAccepting() const = 0;
  virtual void setAccepting(bool accepting) = 0;
  virtual bool hasNewFilePaths() const = 0;
  virtual Array<FilePath> takeFilePaths() = 0;
  virtual Point getDropPosition() const = 0;
  // Window thread: one drop, its files in order and its point in client coordinates.
  virtual void onDropFiles(const Array<String>& paths, const Point& point) = 0;
  virtual void clear() = 0;
};

class CDragdrop : public ITalvoDragdrop {
public:
  bool init() override;
  bool isAccepting() const override;
  void setAccepting(bool accepting) override;
  bool hasNewFilePaths() const override;
  Array<FilePath> takeFilePaths() override;
  Point getDropPosition() const override;
  void onDropFiles(const Array<String>& paths, const Point& point) override;
  void clear() override;

private:
  const void* windowHandle_ = nullptr;
  mutable std::mutex mutex_;
  Array<FilePath> droppedPaths_;
  Point dropPosition_{};
  bool accepting_ = true;
};

} // namespace tlv
