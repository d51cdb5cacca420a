#pragma once
// tlv::HandleManager: a resource component's table from a 32-bit id to the shared record of one
// resource. Id 0 holds the component's null object; other ids count up from 1.
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/String.hpp"

namespace tlv {

namespace detail {
// Logs that the table `name` refused a record because it is full.
void logHandleTableFull(const String& name);
} // namespace detail

template <class Data>
class HandleManager {
public:
  // Entries (the null object included) beyond which a wrapped table refuses new records.
  static constexpr std::size_t DefaultCapacity = 214748364;

  explicit HandleManager(String name, std::size_t capacity = DefaultCapacity)
      : name_(std::move(name)), capacity_(capacity) {}
  HandleManager(const HandleManager&) = delete;
  HandleManager& operator=(const HandleManager&) = delete;

  // Stores the record under a new id and returns it; 0 when the table refuses it.
  uint32 add(std::shared_ptr<Data> data) {
    if (++counter_ == 0) wrapped_ = true;
    if (!wrapped_) {
      records_.emplace(counter_, std::move(data));
      return counter_;
    }
    if (records_.size() >= capacity_) {
      detail::logHandleTableFull(name_);
      return 0;
    }
    do {
      ++counter_;
    } while (records_.contains(counter_));
    records_.emplace(counter_, std::move(data));
    return counter_;
  }

  // Stores the null object under id 0, unless one is there already.
  void setNullData(std::shared_ptr<Data> data) { records_.emplace(0u, std::move(data)); }

  // The record of `id`; empty when there is none.
  std::shared_ptr<Data> get(uint32 id) const {
    const auto it = records_.find(id);
    return it == records_.end() ? nullptr : it->second;
  }

  void erase(uint32 id) {
    const auto it = records_.find(id);
    if (it == records_.end()) return;
    const std::shared_ptr<Data> last = std::move(it->second); // destroyed after the entry is gone
    records_.erase(it);
  }

  // Removes every entry, id 0 included, and gives the table's memory back.
  void clear() {
    std::unordered_map<uint32, std::shared_ptr<Data>> old;
    old.swap(records_);
  }

  // Calls fn(id, record) for every entry, in no particular order.
  template <class F>
  void forEach(F&& fn) const {
    for (const auto& [id, data] : records_) fn(id, data);
  }

  const String& name() const noexcept { return name_; }
  std::size_t size() const noexcept { return records_.size(); }
  // The last id handed out, and whether the counter has run past 4294967295.
  uint32 counter() const noexcept { return counter_; }
  bool wrapped() const noexcept { return wrapped_; }

  // Test seam: puts the counter where a long run would have left it.
  void setCounter(uint32 counter, bool wrapped) noexcept {
    counter_ = counter;
    wrapped_ = wrapped;
  }

private:
  String name_;
  std::size_t capacity_;
  uint32 counter_ = 0;
  bool wrapped_ = false;
  std::unordered_map<uint32, std::shared_ptr<Data>> records_;
};

} // namespace tlv
