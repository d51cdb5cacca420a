#include "platform/devices/kinect1/Backend.hpp"

#include "platform/devices/kinect1/fake/FakeKinectV1.hpp"
#include "platform/devices/kinect1/freenect/FreenectRuntime.hpp"

namespace tlv::platform::kinect1 {

namespace {

std::unique_ptr<Runtime> createFreenect() { return std::make_unique<FreenectRuntime>(); }
std::unique_ptr<Runtime> createFake() { return std::make_unique<FakeKinectV1>(); }

// The real runtime always starts (it reports a missing library itself), so the fake is only
// ever picked by name.
constexpr BackendEntry Table[] = {
    {"freenect", &createFreenect},
    {"fake", &createFake},
};

} // namespace

const BackendEntry* Backends(std::size_t& count) {
  count = std::size(Table);
  return Table;
}

std::unique_ptr<Runtime> CreateRuntime() { return CreateNamedOrFirst("TLV_KINECT1_BACKEND", Table); }

} // namespace tlv::platform::kinect1
