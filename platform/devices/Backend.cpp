#include "platform/devices/Backend.hpp"

#include <cstdlib>
#include <cstring>

#include "platform/devices/fake/FakeDevices.hpp"

namespace tlv::platform::devices {

std::unique_ptr<Backend> CreateSystemDevices();

namespace {

std::unique_ptr<Backend> createFake() { return std::make_unique<FakeDevices>(); }

constexpr BackendEntry Table[] = {
    {"system", &CreateSystemDevices},
    {"fake", &createFake},
};

} // namespace

const BackendEntry* Backends(std::size_t& count) {
  count = std::size(Table);
  return Table;
}

std::unique_ptr<Backend> CreateBackend() {
  const char* wanted = std::getenv("TLV_DEVICES_BACKEND");
  if (wanted && *wanted) {
    for (const BackendEntry& e : Table)
      if (std::strcmp(e.name, wanted) == 0)
        if (auto b = e.create()) return b;
  }
  for (const BackendEntry& e : Table)
    if (auto b = e.create()) return b;
  return nullptr;
}

} // namespace tlv::platform::devices
