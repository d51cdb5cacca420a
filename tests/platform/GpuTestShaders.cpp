/*
 * Wraps short GLSL programs, each with a hand-written table of its inputs, buffers, textures and
 * output count, into container bytes that the tests pass to the device's create calls. The tables
 * repeat what the GLSL declares, so both change together: the 16 in a buffer or texture entry is
 * the binding in the source. Vertex and pixel programs meet at location 0, so those writing vColor
 * pair with ColorPS and the one writing vUV with CopyPS.
 */
#include "platform/GpuTestShaders.hpp"

#include "platform/gpu/ShaderContainer.hpp"

namespace tlv::gputest {

namespace {

// outputs counts the outputs declared with a location, so gl_Position is left out: 1 for ColorVS,
// 3 for ThreeTargetsPS, 0 for NoOutputPS.
std::vector<uint8> make(gpu::ShaderStage stage, std::vector<gpu::ShaderInput> inputs,
                        std::vector<gpu::ConstantBufferBinding> buffers, std::vector<gpu::TextureBinding> textures,
                        uint32 outputs, const char* source) {
  gpu::ShaderContainer c;
  c.stage = stage;
  c.inputs = std::move(inputs);
  c.constantBuffers = std::move(buffers);
  c.textures = std::move(textures);
  c.outputCount = outputs;
  c.source = source;
  return gpu::WriteShaderContainer(c);
}

} // namespace

std::vector<uint8> ColorVS() {
  return make(gpu::ShaderStage::Vertex,
              {{"POSITION", 0, 0, gpu::Format::R32G32B32_Float}, {"COLOR", 0, 1, gpu::Format::R32G32B32A32_Float}}, {},
              {}, 1, R"(#version 450
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec4 COLOR;
layout(location = 0) out vec4 vColor;
out gl_PerVertex { vec4 gl_Position; };
void main() { gl_Position = vec4(POSITION, 1.0); vColor = COLOR; }
)");
}

// The offset is in clip space with w at 1, so 1.0 moves a vertex by half the viewport. Stepping
// per instance is up to the input layout, and ColorLayout has no OFFSET element.
std::vector<uint8> InstancedVS() {
  return make(gpu::ShaderStage::Vertex,
              {{"POSITION", 0, 0, gpu::Format::R32G32B32_Float},
               {"COLOR", 0, 1, gpu::Format::R32G32B32A32_Float},
               {"OFFSET", 0, 2, gpu::Format::R32G32_Float}},
              {}, {}, 1, R"(#version 450
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec4 COLOR;
layout(location = 2) in vec2 OFFSET;
layout(location = 0) out vec4 vColor;
out gl_PerVertex { vec4 gl_Position; };
void main() { gl_Position = vec4(POSITION.xy + OFFSET, POSITION.z, 1.0); vColor = COLOR; }
)");
}

std::vector<uint8> ColorPS() {
  return make(gpu::ShaderStage::Pixel, {}, {}, {}, 1, R"(#version 450
layout(location = 0) in vec4 vColor;
layout(location = 0) out vec4 outColor;
void main() { outColor = vColor; }
)");
}

// 2.5, -1.5 and 1000 survive only in floating-point targets; a normalised one clamps them.
std::vector<uint8> ThreeTargetsPS() {
  return make(gpu::ShaderStage::Pixel, {}, {}, {}, 3, R"(#version 450
layout(location = 0) out vec4 out0;
layout(location = 1) out float out1;
layout(location = 2) out vec4 out2;
void main() { out0 = vec4(1.0, 0.5, 0.25, 1.0); out1 = 2.5; out2 = vec4(-1.5, 0.25, 1000.0, 1.0); }
)");
}

// Sampler and uniform block can both use binding 16 because OpenGL numbers the two kinds
// separately.
std::vector<uint8> ShadowLookupPS() {
  return make(gpu::ShaderStage::Pixel, {}, {{0, 16}}, {{0, 0, gpu::TextureKind::Texture2DShadow, 16}}, 1,
              R"(#version 450
layout(binding = 16) uniform sampler2DShadow shadowMap;
layout(std140, binding = 16) uniform Lookup { vec4 at; };
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(texture(shadowMap, at.xyz)); }
)");
}

std::vector<uint8> NoOutputPS() {
  return make(gpu::ShaderStage::Pixel, {}, {}, {}, 0, R"(#version 450
void main() {}
)");
}

std::vector<uint8> ConstantColorPS() {
  return make(gpu::ShaderStage::Pixel, {}, {{0, 16}}, {}, 1, R"(#version 450
layout(std140, binding = 16) uniform cb0 { vec4 color; };
layout(location = 0) out vec4 outColor;
void main() { outColor = color; }
)");
}

// Drawn as three vertices without buffers: ids 0, 1, 2 give (-1, -1), (-1, 3), (3, -1), clockwise
// on screen, with uv (0, 1), (0, -1), (2, 1). Clipping leaves the whole viewport, where the top
// left corner gets uv (0, 0).
std::vector<uint8> FullScreenVS() {
  return make(gpu::ShaderStage::Vertex, {}, {}, {}, 1, R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) out vec2 vUV;
void main() {
  float x = float(gl_VertexID >> 1), y = float(gl_VertexID & 1);
  gl_Position = vec4(4.0 * x - 1.0, 4.0 * y - 1.0, 0.0, 1.0);
  vUV = vec2(2.0 * x, 1.0 - 2.0 * y);
}
)");
}

std::vector<uint8> CopyPS() {
  return make(gpu::ShaderStage::Pixel, {}, {}, {{0, 0, gpu::TextureKind::Texture2D, 16}}, 1, R"(#version 450
layout(binding = 16) uniform sampler2D texture0;
layout(location = 0) in vec2 vUV;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(texture0, vUV); }
)");
}

// Pixel centres lie at halves, so floor gives whole numbers: column 10 writes 10 / 64 = 0.15625.
std::vector<uint8> PositionPS() {
  return make(gpu::ShaderStage::Pixel, {}, {}, {}, 1, R"(#version 450
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(floor(gl_FragCoord.xy) / 64.0, 0.5, 1.0); }
)");
}

// Fetches by whole pixel without filtering, so source and target pixels match one to one; alpha is
// set to 1, not averaged.
std::vector<uint8> Resolve4PS() {
  return make(gpu::ShaderStage::Pixel, {}, {}, {{0, 0, gpu::TextureKind::Texture2DMS, 16}}, 1, R"(#version 450
layout(binding = 16) uniform sampler2DMS texture0;
layout(location = 0) out vec4 outColor;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 c = texelFetch(texture0, p, 0) + texelFetch(texture0, p, 1) + texelFetch(texture0, p, 2) + texelFetch(texture0, p, 3);
  outColor = vec4(c.rgb * 0.25, 1.0);
}
)");
}

// The colour starts at 12, after three 4-byte floats. Offsets and order must follow ColorVertex,
// whose size the tests use as the stride.
std::vector<gpu::InputElementDesc> ColorLayout() {
  return {{"POSITION", 0, gpu::Format::R32G32B32_Float, 0, 0, gpu::InputClass::PerVertex, 0},
          {"COLOR", 0, gpu::Format::R32G32B32A32_Float, 0, 12, gpu::InputClass::PerVertex, 0}};
}

gpu::Ref<gpu::Device> MakeDevice(gpu::Backend& backend) {
  gpu::Ref<gpu::Device> device;
  // The result code is not passed on; callers test the returned reference instead.
  backend.createDevice(nullptr, gpu::DriverType::Warp, 0, nullptr, 0, &device, nullptr);
  return device;
}

} // namespace tlv::gputest
