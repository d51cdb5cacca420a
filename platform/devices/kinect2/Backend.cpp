#include "platform/devices/kinect2/Backend.hpp"

#include <cstdlib>
#include <cstring>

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

std::unique_ptr<Runtime> CreateRuntime() {
  const char* wanted = std::getenv("TLV_KINECT2_BACKEND");
  if (wanted && *wanted) {
    for (const BackendEntry& e : Table)
      if (std::strcmp(e.name, wanted) == 0)
        if (auto r = e.create()) return r;
  }
  for (const BackendEntry& e : Table)
    if (auto r = e.create()) return r;
  return nullptr;
}

} // namespace tlv::platform::kinect2
