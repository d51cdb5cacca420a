// Raw OpenGL pieces of the reference frames, on the engine's own context: programs, the unit
// cube with N instance matrices and colours, render targets and the final copy and read-back.
#pragma once

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "core/Mat4x4.hpp"
#include "render3d/MeshData.hpp"

namespace tlv::bench {

inline GLuint compileStage(GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// 0 when the program does not link.
inline GLuint linkProgram(const char* vs, const char* fs) {
  const GLuint program = glCreateProgram();
  const GLuint v = compileStage(GL_VERTEX_SHADER, vs), f = compileStage(GL_FRAGMENT_SHADER, fs);
  glAttachShader(program, v);
  glAttachShader(program, f);
  glLinkProgram(program);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// The instanced unit cube: locations 0 and 1 position and normal, 3 to 6 the matrix rows,
// 7 the colour; the instance data is uploaded each frame.
class InstancedCube {
public:
  explicit InstancedCube(int n) : box_(MeshData::Box(1.0, false)), n_(n) {
    glCreateBuffers(4, buffers_);
    glNamedBufferStorage(buffers_[0], static_cast<GLsizeiptr>(box_.vertices.size() * sizeof(MeshVertex)),
                         box_.vertices.data(), 0);
    glNamedBufferStorage(buffers_[1], static_cast<GLsizeiptr>(box_.indices.size() * sizeof(uint32)),
                         box_.indices.data(), 0);
    glNamedBufferStorage(buffers_[2], static_cast<GLsizeiptr>(n * sizeof(Mat4x4)), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glNamedBufferStorage(buffers_[3], static_cast<GLsizeiptr>(n * sizeof(Float4)), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glCreateVertexArrays(1, &vao_);
    glVertexArrayVertexBuffer(vao_, 0, buffers_[0], 0, sizeof(MeshVertex));
    glVertexArrayVertexBuffer(vao_, 1, buffers_[2], 0, sizeof(Mat4x4));
    glVertexArrayVertexBuffer(vao_, 2, buffers_[3], 0, sizeof(Float4));
    glVertexArrayBindingDivisor(vao_, 1, 1);
    glVertexArrayBindingDivisor(vao_, 2, 1);
    glVertexArrayElementBuffer(vao_, buffers_[1]);
    const auto attribute = [&](GLuint location, GLint size, GLuint offset, GLuint binding) {
      glEnableVertexArrayAttrib(vao_, location);
      glVertexArrayAttribFormat(vao_, location, size, GL_FLOAT, GL_FALSE, offset);
      glVertexArrayAttribBinding(vao_, location, binding);
    };
    attribute(0, 3, 0, 0);
    attribute(1, 3, 12, 0);
    for (GLuint row = 0; row < 4; ++row) attribute(3 + row, 4, 16 * row, 1);
    attribute(7, 4, 0, 2);
  }
  ~InstancedCube() {
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(4, buffers_);
  }
  InstancedCube(const InstancedCube&) = delete;
  InstancedCube& operator=(const InstancedCube&) = delete;

  void upload(const std::vector<Mat4x4>& matrices, const std::vector<Float4>& colours) const {
    glNamedBufferSubData(buffers_[2], 0, static_cast<GLsizeiptr>(matrices.size() * sizeof(Mat4x4)), matrices.data());
    glNamedBufferSubData(buffers_[3], 0, static_cast<GLsizeiptr>(colours.size() * sizeof(Float4)), colours.data());
  }
  void draw() const {
    glBindVertexArray(vao_);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(box_.indices.size()), GL_UNSIGNED_INT, nullptr, n_);
  }

private:
  MeshData box_;
  int n_;
  GLuint buffers_[4] = {};
  GLuint vao_ = 0;
};

// Textures of one size and the framebuffers drawn into them.
class Targets {
public:
  GLuint texture(GLenum format, GLsizei width, GLsizei height) {
    GLuint t = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &t);
    glTextureStorage2D(t, 1, format, width, height);
    glTextureParameteri(t, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(t, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    textures_.push_back(t);
    return t;
  }
  // Colour attachments in order, and a depth (or depth-stencil) attachment when not 0.
  GLuint framebuffer(std::initializer_list<GLuint> colours, GLuint depth,
                     GLenum depthAttachment = GL_DEPTH_STENCIL_ATTACHMENT) {
    GLuint f = 0;
    glCreateFramebuffers(1, &f);
    std::vector<GLenum> draws;
    for (GLuint c : colours) {
      const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(draws.size());
      glNamedFramebufferTexture(f, attachment, c, 0);
      draws.push_back(attachment);
    }
    glNamedFramebufferDrawBuffers(f, static_cast<GLsizei>(draws.size()), draws.empty() ? nullptr : draws.data());
    if (draws.empty()) glNamedFramebufferDrawBuffer(f, GL_NONE);
    if (depth) glNamedFramebufferTexture(f, depthAttachment, depth, 0);
    framebuffers_.push_back(f);
    return f;
  }
  ~Targets() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(static_cast<GLsizei>(framebuffers_.size()), framebuffers_.data());
    glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  }

private:
  std::vector<GLuint> textures_, framebuffers_;
};

// The full-screen triangle of gl_VertexID with a texture coordinate, for the passes.
constexpr const char* kFullScreenVS = R"(#version 450
out vec2 uv;
void main() {
  const vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

constexpr const char* kCopyFS = R"(#version 450
layout(binding = 0) uniform sampler2D source;
in vec2 uv;
layout(location = 0) out vec4 outColour;
void main() { outColour = texture(source, uv); })";

// Non-background pixels (red above 0) of an RGBA8 read-back.
inline size_t litPixels(const std::vector<uint8>& pixels) {
  size_t n = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) n += pixels[i] != 0;
  return n;
}

// Times a reference frame after one warm-up, counts what it lit, then leaves the context as the
// engine expects it and deletes the frame's empty vertex array.
template <class Frame>
void timeRawFrames(benchmark::State& state, Frame&& frame, const std::vector<uint8>& pixels, GLuint emptyArray) {
  frame();
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(pixels.data());
  }
  // The lit cubes reached the copy: not every pixel is the background.
  state.counters["lit pixels"] = static_cast<double>(litPixels(pixels));
  glBindVertexArray(0);
  glUseProgram(0);
  glBindTextureUnit(0, 0);
  glDeleteVertexArrays(1, &emptyArray);
}

} // namespace tlv::bench
