#include "platform/devices/Backend.hpp"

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

std::unique_ptr<Backend> CreateBackend() { return CreateNamedOrFirst("TLV_DEVICES_BACKEND", Table); }

} // namespace tlv::platform::devices
