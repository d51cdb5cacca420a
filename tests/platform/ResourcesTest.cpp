/*
 * Looks up the fixtures embedded in this test binary by id and checks their bytes, the misses and
 * the id list.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/os/Resources.hpp"

namespace tlv::platform {
namespace {

// Borrows the bytes without copying, so the view is valid only as long as they are.
std::string_view text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(Resources, FindsEachEmbeddedFileByItsId) {
  const auto hello = FindResource(7);
  const auto second = FindResource(300);
  const auto empty = FindResource(65535);
  ASSERT_TRUE(hello && second && empty);
  EXPECT_EQ(text(*hello), "first fixture\n");
  EXPECT_EQ(text(*second), "second\xe3\x83\x87\n");
  // An embedded empty file is still found; only an unknown id gives no value.
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(FindResource(0));
  EXPECT_FALSE(FindResource(8));
  EXPECT_FALSE(FindResource(64000)); // this binary embeds no engine resources
}

TEST(Resources, SpansPointIntoTheBinaryAndIdsAreSorted) {
  ASSERT_TRUE(FindResource(7));
  EXPECT_EQ(FindResource(7)->data(), FindResource(7)->data());
  // Index 14, one past the 14 bytes of text, must hold a NUL that size() leaves out.
  EXPECT_EQ(static_cast<char>(FindResource(7)->data()[FindResource(7)->size()]), '\0');
  const auto ids = ResourceIds();
  EXPECT_EQ(std::vector<std::uint64_t>(ids.begin(), ids.end()), (std::vector<std::uint64_t>{7, 300, 65535}));
}

} // namespace
} // namespace tlv::platform
