#include "platform/devices/kinect1/Backend.hpp"

#include "platform/devices/kinect1/fake/FakeKinectV1.hpp"
#include "platform/devices/kinect1/freenect/FreenectRuntime.hpp"

namespace tlv::platform::kinect1 {

namespace {

// The real runtime always starts (it reports a missing library itself), so the fake is only
// ever picked by name.
constexpr BackendTable<Runtime, 2> Table{"TLV_KINECT1_BACKEND",
                                         {
                                             {"freenect", &MakeBackend<Runtime, FreenectRuntime>},
                                             {"fake", &MakeBackend<Runtime, FakeKinectV1>},
                                         }};

} // namespace

std::span<const BackendEntry> Backends() { return Table.entries(); }

BackendPtr<Runtime> CreateBackend() { return Table.create(); }

} // namespace tlv::platform::kinect1
