#include "platform/devices/kinect2/Backend.hpp"

#include "platform/devices/kinect2/fake/FakeKinectV2.hpp"
#include "platform/devices/kinect2/unavailable/UnavailableKinectV2.hpp"

namespace tlv::platform::kinect2 {

namespace {

// The unavailable runtime always starts, so the fake is only
// ever picked by name.
constexpr BackendTable<Runtime, 2> Table{"TLV_KINECT2_BACKEND",
                                         {
                                             {"unavailable", &MakeBackend<Runtime, UnavailableKinectV2>},
                                             {"fake", &MakeBackend<Runtime, FakeKinectV2>},
                                         }};

} // namespace

std::span<const BackendEntry> Backends() { return Table.entries(); }

BackendPtr<Runtime> CreateBackend() { return Table.create(); }

} // namespace tlv::platform::kinect2
