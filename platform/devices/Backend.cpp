/*
 * Picks the devices back end by name or by trial in table order, so the system entry has to stay
 * ahead of the fake.
 */
#include "platform/devices/Backend.hpp"

#include "platform/devices/fake/FakeDevices.hpp"

namespace tlv::platform::devices {

// Declared here, which spares this code the system back end's headers.
std::unique_ptr<Backend> CreateSystemDevices();

namespace {

constexpr BackendTable<Backend, 2> Table{"TLV_DEVICES_BACKEND",
                                         {
                                             {"system", &CreateSystemDevices},
                                             {"fake", &MakeBackend<Backend, FakeDevices>},
                                         }};

} // namespace

std::span<const BackendEntry> Backends() { return Table.entries(); }

BackendPtr<Backend> CreateBackend() { return Table.create(); }

} // namespace tlv::platform::devices
