#pragma once
// Values a test reads back from what it drives (texels, samples): an index past them fails the
// test instead of reading past the end.
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace tlv::test {

template <class T>
class ReadBack {
public:
  ReadBack() = default;
  explicit ReadBack(std::vector<T> values) : values_(std::move(values)) {}

  const T& operator[](std::size_t i) const {
    static const T outside{};
    if (i < values_.size()) return values_[i];
    ADD_FAILURE() << "value " << i << " of " << values_.size() << " read back";
    return outside;
  }
  std::size_t size() const { return values_.size(); }
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }

private:
  std::vector<T> values_;
};

} // namespace tlv::test
