#pragma once
// tlv::TalvoHandle: the shared holder of one resource id of a component. Handle classes hold it
// through a shared pointer; when the last copy goes, the id goes back to the component.
//
// `Tag` names the owning component's interface as `Tag::Component`, which offers
// `release(uint32 id)`.
#include <memory>

#include "core/Types.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

template <class Tag>
class TalvoHandle {
public:
  explicit TalvoHandle(uint32 id = 0) noexcept : id_(id) {}
  TalvoHandle(const TalvoHandle&) = delete;
  TalvoHandle& operator=(const TalvoHandle&) = delete;

  // Releases the id while the engine and the owning component exist; otherwise does nothing.
  ~TalvoHandle() {
    if (auto* component = TalvoEngine::Get<typename Tag::Component>()) component->release(id_);
  }

  // A new holder of `id` in one allocation.
  static std::shared_ptr<TalvoHandle> Make(uint32 id = 0) { return std::make_shared<TalvoHandle>(id); }

  uint32 id() const noexcept { return id_; }

private:
  uint32 id_;
};

namespace detail {
// True when the handle holds id 0, its component's null object.
template <class Tag>
bool handleIsNull(const std::shared_ptr<TalvoHandle<Tag>>& handle) noexcept {
  return !handle || handle->id() == 0;
}
} // namespace detail

} // namespace tlv
