#pragma once
// The recording fake as the GPU back end for a scope: TLV_GPU_BACKEND=fake, and the fake the
// layer keeps back in its first state.
#include <gtest/gtest.h>

#include "ScopedEnv.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"

namespace tlv::test {

class ScopedFakeGpu {
public:
  ScopedFakeGpu() : env_("TLV_GPU_BACKEND", "fake"), backend(*gpu::FakeBackend::InUse()) {}
  ~ScopedFakeGpu() { backend.reset(); }
  ScopedFakeGpu(const ScopedFakeGpu&) = delete;
  ScopedFakeGpu& operator=(const ScopedFakeGpu&) = delete;

private:
  ScopedEnv env_;

public:
  gpu::FakeBackend& backend;
};

} // namespace tlv::test
