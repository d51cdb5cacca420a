#pragma once
// Small GLSL programs in the shader container, for the GPU layer's tests and the graphics tests.
#include <vector>

#include "platform/gpu/Backend.hpp"

namespace tlv::gputest {

// POSITION float3 at location 0, COLOR float4 at 1; passes both on.
std::vector<uint8> ColorVS();
// As ColorVS, plus OFFSET float2 at location 2 added to the position (per instance).
std::vector<uint8> InstancedVS();
// Writes the interpolated colour.
std::vector<uint8> ColorPS();
// Writes no output at all (stencil or depth only).
std::vector<uint8> NoOutputPS();
// Writes the colour of constant buffer 0 (one float4).
std::vector<uint8> ConstantColorPS();
// One triangle over the screen from the vertex id; uv 0..1, v downwards.
std::vector<uint8> FullScreenVS();
// Samples texture slot 0 with sampler slot 0.
std::vector<uint8> CopyPS();
// Writes (1, 0.5, 0.25, 1), 2.5 and (-1.5, 0.25, 1000, 1) to colour targets 0, 1 and 2.
std::vector<uint8> ThreeTargetsPS();
// The comparison lookup of shadow texture slot 0 through sampler slot 0 at constant buffer 0's
// (u, v) with reference z, written to every channel.
std::vector<uint8> ShadowLookupPS();
// Averages the 4 samples of multisampled texture slot 0.
std::vector<uint8> Resolve4PS();
// Writes the pixel's column and row (from the top), divided by 64, to red and green.
std::vector<uint8> PositionPS();

// The elements matching ColorVS: float3 position then float4 colour, 28 bytes per vertex.
std::vector<gpu::InputElementDesc> ColorLayout();

struct ColorVertex {
  float x, y, z;
  float r, g, b, a;
};

// A device of the back end: the software driver type (headless EGL for OpenGL).
gpu::Ref<gpu::Device> MakeDevice(gpu::Backend& backend);

} // namespace tlv::gputest
