#pragma once
// The notifier component (engine slot 18): the one-request mailbox from the user thread to
// the window thread.
#include <atomic>
#include <optional>

#include "core/Types.hpp"

namespace tlv {

class ITalvoNotifier {
public:
  virtual ~ITalvoNotifier() = default;
  // User thread: posts a request of `kind` (1 message box, 2 to 6 the dialogs).
  virtual void post(int32 kind) = 0;
  // Window thread: the pending request's kind, 0 when none.
  virtual int32 getPendingKind() = 0;
  // Window thread: completes the pending request with `value`.
  virtual void complete(int32 value) = 0;
  // User thread: nothing while the request is pending, else its result.
  virtual std::optional<int32> poll() = 0;
};

class CNotifier : public ITalvoNotifier {
public:
  void post(int32 kind) override;
  int32 getPendingKind() override;
  void complete(int32 value) override;
  std::optional<int32> poll() override;

private:
  std::atomic<int32> kind_{0};
  std::atomic<int32> result_{0};
  std::atomic<bool> pending_{false};
};

} // namespace tlv
