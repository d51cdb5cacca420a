#include "platform/devices/kinect2/Backend.hpp"

#include "platform/devices/kinect2/fake/FakeKinectV2.hpp"
#include "platform/devices/kinect2/unavailable/UnavailableKinectV2.hpp"

namespace tlv::platform::kinect2 {

namespace {

std::unique_ptr<Runtime> createUnavailable() { return std::make_unique<UnavailableKinectV2>(); }
std::unique_ptr<Runtime> createFake() { return std::make_unique<FakeKinectV2>(); }

// The unavailable runtime always starts, so the fake is only
// ever picked by name.
constexpr BackendEntry Table[] = {
    {"unavailable", &createUnavailable},
    {"fake", &createFake},
};

} // namespace

const BackendEntry* Backends(std::size_t& count) {
  count = std::size(Table);
  return Table;
}

std::unique_ptr<Runtime> CreateRuntime() { return CreateNamedOrFirst("TLV_KINECT2_BACKEND", Table); }

} // namespace tlv::platform::kinect2
