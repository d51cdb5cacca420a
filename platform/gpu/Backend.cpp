#include "platform/gpu/Backend.hpp"

#include "platform/gpu/fake/FakeBackend.hpp"
#include "platform/gpu/gl/GLBackend.hpp"

namespace tlv::gpu {

namespace {

// Back ends are kept for the process: devices refer to the back end that made them.
constexpr platform::BackendTable<Backend, 2> Table{"TLV_GPU_BACKEND",
                                                   {
                                                       {"gl", &gl::CreateBackend},
                                                       {"fake", &platform::MakeBackend<Backend, FakeBackend>},
                                                   }};

} // namespace

std::span<const BackendEntry> Backends() { return Table.entries(); }

Backend* BackendNamed(std::string_view name) { return Table.kept(name); }

platform::Chosen<Backend> ChooseBackend(std::string& error) { return Table.shared(error); }

void PrepareDrivers() { gl::PrepareDriver(); }

Backend* CurrentBackend() {
  std::string error;
  return ChooseBackend(error).backend.get();
}

} // namespace tlv::gpu
