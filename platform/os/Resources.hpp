#pragma once
// Embedded FILE resources: each binary carries an id-sorted table of spans into .rodata.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tlv::platform {

// The bytes of resource `id`, valid for the life of the process; empty optional when absent.
std::optional<std::span<const std::byte>> FindResource(std::uint32_t id);

// Every id embedded in this binary, ascending.
std::span<const std::uint64_t> ResourceIds();

} // namespace tlv::platform
