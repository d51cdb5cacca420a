/*
 * Replays captured 2D frames with plain OpenGL calls. load links the program, has plan turn the
 * captured frames into merged draws with their vertex and index bytes, and then creates the
 * textures, samplers and one shared buffer. plan works with indices, which load replaces with GL
 * names at the end. bind sets the state the frames rely on and forgets what was bound; draw
 * uploads one frame and issues its draws, skipping binds already in place. The order is load,
 * bind, draw, with another bind after other code has changed the GL state.
 */
#include "bench/game/BareScene.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bench/render3d/RawGL.hpp"

namespace scenes {

namespace {

const char* const VertexProgram = R"(#version 450
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 colour;
// Pixels to clip space: x factors and translation (2 / width, 0, -1, 1), y factors and z, w
// (0, -2 / height, 0, 1), in the engine's order of operations, which rounds as it does.
layout(location = 0) uniform vec4 rows[2];
out vec2 vTexcoord;
out vec4 vColour;
void main() {
  gl_Position = vec4(position.x * rows[0].xy + position.y * rows[1].xy + rows[0].zw, rows[1].zw);
  vTexcoord = texcoord;
  vColour = colour;
})";

// An alpha-only texture is sampled as (1, 1, 1, a): texel x colour is then the colour with the
// texel's alpha.
const char* const PixelProgram = R"(#version 450
layout(binding = 0) uniform sampler2D image;
in vec2 vTexcoord;
in vec4 vColour;
out vec4 colour;
void main() { colour = texture(image, vTexcoord) * vColour; })";

struct Point {
  double x, y;
};

// A triangle's vertices in pixels and in texels of a width x height texture.
struct TexelTriangle {
  Point p[3], s[3];

  TexelTriangle(const CapturedVertex* v[3], int width, int height) {
    for (int i = 0; i < 3; ++i) {
      p[i] = {v[i]->x, v[i]->y};
      s[i] = {double{v[i]->u} * width, double{v[i]->v} * height};
    }
  }
  // Texel = pixel + the same whole offset at every vertex, and so at every pixel centre, to a
  // 1024th of a texel (the rasteriser weighs texels in 256ths): the nearest texel is what any
  // filter gives.
  bool oneToOne() const {
    constexpr double off = 1.0 / 1024;
    // The offset at vertex 0, rounded, is the candidate that the three vertices are held to. Pixel
    // 10 with texel 3.0005 gives -7 and an error of 0.0005, which passes.
    const double ox = std::round(s[0].x - p[0].x), oy = std::round(s[0].y - p[0].y);
    for (int i = 0; i < 3; ++i)
      if (std::fabs(s[i].x - p[i].x - ox) > off || std::fabs(s[i].y - p[i].y - oy) > off) return false;
    return true;
  }
  // More than one texel to a pixel along the window's x or y (the derivatives the rasteriser
  // takes the level from): a mip level other than 0 is read.
  bool shrinks() const {
    // Edges from vertex 0, e in pixels and f in texels. The mapping is affine, so two edges
    // determine its derivatives.
    const Point e1{p[1].x - p[0].x, p[1].y - p[0].y}, e2{p[2].x - p[0].x, p[2].y - p[0].y};
    const Point f1{s[1].x - s[0].x, s[1].y - s[0].y}, f2{s[2].x - s[0].x, s[2].y - s[0].y};
    const double det = e1.x * e2.y - e1.y * e2.x;
    if (det == 0) return false; // no pixels
    // Texels per pixel: the columns of F E^-1, along x and along y.
    const double dsdx = (f1.x * e2.y - f2.x * e1.y) / det, dtdx = (f1.y * e2.y - f2.y * e1.y) / det;
    const double dsdy = (f2.x * e1.x - f1.x * e2.x) / det, dtdy = (f2.y * e1.x - f1.y * e2.x) / det;
    // A 64-texel square drawn 32 pixels wide has e1 = (32, 0), e2 = (0, 32), f1 = (64, 0), f2 =
    // (0, 64) and det = 1024, so dsdx = 64 * 32 / 1024 = 2 and it shrinks. The margin keeps
    // rounding at a scale of exactly 1 from counting.
    return std::max(std::hypot(dsdx, dtdx), std::hypot(dsdy, dtdy)) > 1 + 1e-6;
  }
};

// Level 0's opaque texels as a summed-area table of (width + 1) x (height + 1).
std::vector<uint32_t> opaqueArea(const CapturedTexture& t) {
  const size_t w = static_cast<size_t>(t.width), h = static_cast<size_t>(t.height);
  // Bytes per texel and the place of alpha among them.
  const size_t step = t.alphaOnly ? 1 : 4, alpha = t.alphaOnly ? 0 : 3;
  // The entry at (x, y) counts the opaque texels left of x and above y, so row 0 and column 0 stay
  // 0 and lookups at the edges need no special case.
  std::vector<uint32_t> sum((w + 1) * (h + 1), 0);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      sum[(y + 1) * (w + 1) + x + 1] = sum[y * (w + 1) + x + 1] + sum[(y + 1) * (w + 1) + x] - sum[y * (w + 1) + x] +
                                       (t.levels[0][(y * w + x) * step + alpha] == 255 ? 1 : 0);
  return sum;
}

// Whether the texels a triangle reads have transparency: those under it where texels land on
// pixels one to one and inside the texture, else any of the texture.
bool readsTransparency(const CapturedTexture& t, const std::vector<uint32_t>& opaque, const CapturedVertex* v[3],
                       bool oneToOne) {
  const long w = t.width, h = t.height;
  // Starts with the whole texture and narrows to the triangle's bounding box where that is exact
  // enough. The box may hold a transparent texel outside the triangle; that costs a needless blend
  // but no wrong pixel.
  long x0 = 0, y0 = 0, x1 = w, y1 = h;
  if (oneToOne) {
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    for (int i = 0; i < 3; ++i) {
      minX = std::min(minX, double{v[i]->u} * w);
      maxX = std::max(maxX, double{v[i]->u} * w);
      minY = std::min(minY, double{v[i]->v} * h);
      maxY = std::max(maxY, double{v[i]->v} * h);
    }
    // The slack keeps rounding in u * w from taking in one more column or row: a right edge of
    // 32.0003 gives 32, not 33.
    const auto lo = [](double c) { return static_cast<long>(std::floor(c + 1.0 / 1024)); };
    const auto hi = [](double c) { return static_cast<long>(std::ceil(c - 1.0 / 1024)); };
    // Outside the texture the sampler's wrap mode decides which texels are read, so the whole
    // texture counts there.
    if (lo(minX) >= 0 && lo(minY) >= 0 && hi(maxX) <= w && hi(maxY) <= h) {
      x0 = lo(minX);
      y0 = lo(minY);
      x1 = hi(maxX);
      y1 = hi(maxY);
    }
  }
  if (x1 <= x0 || y1 <= y0) return false;
  const auto at = [&](long x, long y) { return opaque[static_cast<size_t>(y * (w + 1) + x)]; };
  // Four lookups give the opaque texels of the half-open box. From (2, 1) to (6, 4) there are 12
  // texels; a count of 11 means one of them has an alpha below 255.
  const uint32_t opaqueTexels = at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
  return opaqueTexels != static_cast<uint32_t>((x1 - x0) * (y1 - y0));
}

// The window covered by the frame's first two triangles: a rectangle of four corners.
bool coversWindow(const CapturedFrame& f, size_t first, int width, int height) {
  if (f.indices.size() < first + 6) return false;
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (size_t i = first; i < first + 6; ++i) {
    const CapturedVertex& v = f.vertices[f.indices[i]];
    minX = std::min(minX, v.x);
    maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y);
    maxY = std::max(maxY, v.y);
  }
  if (minX > 0 || minY > 0 || maxX < static_cast<float>(width) || maxY < static_cast<float>(height)) return false;
  // The two triangles are (a, b, c) and (c, b, d) of the corners a b / c d, as quads are.
  const uint32_t* q = &f.indices[first];
  // The indices 0 1 2 2 1 3 pass: the second triangle starts with the first one's last vertex and
  // shares its middle one.
  if (q[2] != q[3] || q[1] != q[4]) return false;
  const uint32_t corners[4] = {q[0], q[1], q[2], q[5]};
  bool seen[4] = {};
  for (const uint32_t c : corners) {
    const CapturedVertex& v = f.vertices[c];
    // Bit 0 stands for the right side and bit 1 for the bottom; a coordinate on neither bound adds
    // 8 and is rejected below. Exact comparison works because the bounds were taken from these
    // same values.
    const int corner = (v.x == maxX ? 1 : v.x == minX ? 0 : 8) + (v.y == maxY ? 2 : v.y == minY ? 0 : 8);
    if (corner > 3 || seen[corner]) return false;
    seen[corner] = true;
  }
  return true;
}

// known is cleared for an address that has no case here and otherwise left alone, so one flag
// gathers the result of both axes.
GLint wrapOf(uint32_t address, bool& known) {
  switch (address) {
  case 1: return GL_REPEAT;
  case 2: return GL_MIRRORED_REPEAT;
  case 3: return GL_CLAMP_TO_EDGE;
  case 5: return GL_MIRROR_CLAMP_TO_EDGE;
  default: known = false; return GL_REPEAT;
  }
}

} // namespace

BareScene::~BareScene() {
  // load makes the program before its other GL objects, so without one there is nothing to delete.
  // The deletions need the GL context to be current still.
  if (!program_) return;
  glDeleteProgram(program_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteBuffers(1, &buffer_);
  glDeleteTextures(1, &white_);
  glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  for (const auto& [key, name] : samplers_) glDeleteSamplers(1, &name);
}

// Gives one GL sampler per distinct key: a key seen before returns its existing name, and the
// destructor deletes the names collected here.
GLuint BareScene::sampler(const SamplerKey& key) {
  for (const auto& [k, name] : samplers_)
    if (k == key) return name;
  GLuint s = 0;
  glCreateSamplers(1, &s);
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, key.min);
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, key.mag);
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, key.wrapS);
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, key.wrapT);
  samplers_.emplace_back(key, s);
  return s;
}

bool BareScene::load(const CapturedScene& scene, unsigned extra, std::string& error) {
  extra_ = extra;
  width_ = scene.width;
  height_ = scene.height;
  for (int c = 0; c < 3; ++c) background_[c] = static_cast<float>(scene.background[static_cast<size_t>(c)]) / 255.0f;
  program_ = tlv::bench::linkProgram(VertexProgram, PixelProgram);
  if (!program_) {
    error = "the bare program does not link";
    return false;
  }
  // At 800 x 600, x = 0 goes to -1 and x = 800 to 1, while y = 0 goes to 1 and y = 600 to -1, so
  // pixel rows count downwards.
  const float rows[8] = {2.0f / static_cast<float>(width_), 0, -1, 1, 0, -2.0f / static_cast<float>(height_), 0, 1};
  glProgramUniform4fv(program_, 0, 2, rows);
  glCreateVertexArrays(1, &vao_);
  glCreateBuffers(1, &buffer_);
  // Untextured draws sample this one white texel, so the same program serves them: white times the
  // colour is the colour.
  glCreateTextures(GL_TEXTURE_2D, 1, &white_);
  glTextureStorage2D(white_, 1, GL_RGBA8, 1, 1);
  const uint32_t white = 0xFFFFFFFFu;
  glTextureSubImage2D(white_, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &white);

  for (const CapturedTexture& t : scene.textures) {
    if (t.width <= 0 || t.height <= 0 || t.levels.empty() ||
        t.levels[0].size() != static_cast<size_t>(t.width) * t.height * (t.alphaOnly ? 1 : 4)) {
      error = scene.name + ": a texture without its texels";
      return false;
    }
    // Appended in texture order, so a captured draw's texture index also finds its table.
    opaqueArea_.push_back(opaqueArea(t));
  }
  // Unless the extras ask for levels everywhere, plan marks the textures that need them. That is
  // why the frames are planned before the textures are created.
  mipped_.assign(scene.textures.size(), (extra & (Trilinear | MippedNearest)) != 0);
  for (const CapturedFrame& f : scene.frames) {
    Frame& out = frames_.emplace_back();
    if (!plan(scene, f, out, error)) return false;
  }

  // The textures, with their levels where a draw shrinks them.
  for (size_t i = 0; i < scene.textures.size(); ++i) {
    const CapturedTexture& t = scene.textures[i];
    // Counts the full chain down to one texel: a size of 300 gives 9 levels, as 300 >> 8 is 1 and
    // 300 >> 9 is 0.
    int levels = 1;
    if (mipped_[i])
      while ((std::max(t.width, t.height) >> levels) > 0) ++levels;
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    textures_.push_back(name);
    const GLenum format = t.alphaOnly ? GL_RED : GL_RGBA;
    glTextureStorage2D(name, levels, t.alphaOnly ? GL_R8 : GL_RGBA8, t.width, t.height);
    // The rows are tightly packed. With GL's default alignment of 4, an alpha-only row of 5 texels
    // would be read as 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int given = std::min<int>(levels, static_cast<int>(t.levels.size()));
    for (int level = 0; level < given; ++level)
      glTextureSubImage2D(name, level, 0, 0, std::max(t.width >> level, 1), std::max(t.height >> level, 1), format,
                          GL_UNSIGNED_BYTE, t.levels[static_cast<size_t>(level)].data());
    // With fewer captured levels than the chain has, the levels above 0 are generated from level
    // 0, which also replaces captured ones uploaded there.
    if (given < levels) glGenerateTextureMipmap(name);
    if (t.alphaOnly) {
      const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
      glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
  }
  // Draws name GL objects from here on.
  size_t room = 0;
  for (Frame& f : frames_) {
    // The frames take turns in one buffer, so it gets the size of the largest.
    room = std::max(room, f.data.size());
    for (Draw& d : f.draws) {
      // plan stored the texture index plus one, leaving 0 for untextured draws, and an index into
      // keys_ as the sampler.
      d.texture = d.texture == 0 ? white_ : textures_[d.texture - 1];
      d.sampler = sampler(keys_[d.sampler]);
    }
  }
  keys_.clear();
  // The storage is immutable in size, and GL_DYNAMIC_STORAGE_BIT is what lets draw update its
  // contents. A size of 0 is a GL error, hence at least one byte.
  glNamedBufferStorage(buffer_, static_cast<GLsizeiptr>(std::max<size_t>(room, 1)), nullptr, GL_DYNAMIC_STORAGE_BIT);
  glVertexArrayVertexBuffer(vao_, 0, buffer_, 0, sizeof(CapturedVertex));
  glVertexArrayElementBuffer(vao_, buffer_);
  const GLint sizes[3] = {2, 2, 4};
  const GLenum types[3] = {GL_FLOAT, GL_FLOAT, GL_UNSIGNED_BYTE};
  const GLuint offsets[3] = {0, 8, 16};
  for (GLuint a = 0; a < 3; ++a) {
    glEnableVertexArrayAttrib(vao_, a);
    // The colour's four bytes are normalised to 0..1. Sizes and offsets have to match the layout
    // of CapturedVertex.
    glVertexArrayAttribFormat(vao_, a, sizes[a], types[a], a == 2 ? GL_TRUE : GL_FALSE, offsets[a]);
    glVertexArrayAttribBinding(vao_, a, 0);
  }
  // One check covers the calls above; an error still pending from before load shows up here too.
  if (glGetError() != GL_NO_ERROR) {
    error = scene.name + ": a GL error while loading";
    return false;
  }
  return true;
}

bool BareScene::plan(const CapturedScene& scene, const CapturedFrame& f, Frame& out, std::string& error) {
  const size_t vertexBytes = f.vertices.size() * sizeof(CapturedVertex);
  // Vertices first, then indices, the way draw uploads them in one piece.
  out.data.resize(vertexBytes + f.indices.size() * sizeof(uint32_t));
  std::memcpy(out.data.data(), f.vertices.data(), vertexBytes);
  std::memcpy(out.data.data() + vertexBytes, f.indices.data(), f.indices.size() * sizeof(uint32_t));

  bool firstNeedsBlend = true;
  for (const CapturedDraw& d : f.draws) {
    // Checked before the triangle loop, which indexes f.indices and the texture tables directly. A
    // negative texture means none.
    if (d.indexCount % 3 != 0 || d.firstIndex + d.indexCount > f.indices.size() ||
        d.texture >= static_cast<int32_t>(scene.textures.size())) {
      error = scene.name + ": a draw past its frame";
      return false;
    }
    const CapturedTexture* t = d.texture >= 0 ? &scene.textures[static_cast<size_t>(d.texture)] : nullptr;
    bool known = true;
    const GLint wrapS = wrapOf(d.sampler & 0xF, known), wrapT = wrapOf(d.sampler >> 4 & 0xF, known);
    // The sampler is packed: 0x150033 has address 3 along both axes and filter 0x15, which is
    // linear for minification, magnification and between levels.
    const uint32_t filter = d.sampler >> 16 & 0xFF;
    // An untextured draw reads the white texel, which looks the same through whichever sampler, so
    // its sampler is not checked.
    if (t && (!known || filter >= 0x40)) {
      error = scene.name + ": a sampler with a border, anisotropy or comparison";
      return false;
    }
    for (uint32_t k = d.firstIndex; k < d.firstIndex + d.indexCount; k += 3) {
      const CapturedVertex* v[3];
      for (int i = 0; i < 3; ++i) {
        if (f.indices[k + i] >= f.vertices.size()) {
          error = scene.name + ": an index past the vertices";
          return false;
        }
        v[i] = &f.vertices[f.indices[k + i]];
      }
      const TexelTriangle map(v, t ? t->width : 1, t ? t->height : 1);
      // An untextured draw counts as one to one, so t is not null in the branch that reads the
      // filter below.
      const bool oneToOne = !t || map.oneToOne();
      SamplerKey key{GL_NEAREST, GL_NEAREST, wrapS, wrapT};
      if (!oneToOne) {
        // The game's filter: bit 4 linear minification, bit 2 linear magnification, bit 0
        // linear between levels. A draw that shrinks its texture reads its levels.
        key.mag = filter & 4 ? GL_LINEAR : GL_NEAREST;
        key.min = filter & 0x10 ? GL_LINEAR : GL_NEAREST;
        if (map.shrinks() && t->levels.size() > 1) {
          mipped_[static_cast<size_t>(d.texture)] = true;
          key.min = filter & 0x10 ? (filter & 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                  : (filter & 1 ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
        }
      } else if (t && (extra_ & Trilinear)) {
        // The extras change the filter of one-to-one triangles alone. With several flags set,
        // Trilinear goes before MippedNearest, and that before Linear.
        key.min = GL_LINEAR_MIPMAP_LINEAR;
        key.mag = GL_LINEAR;
      } else if (t && (extra_ & MippedNearest)) {
        key.min = GL_NEAREST_MIPMAP_NEAREST;
      } else if (t && (extra_ & Linear)) {
        key.min = key.mag = GL_LINEAR;
      }
      // With 255 as the alpha of the vertices and of the texels read, source-over blending would
      // write the plain source colour, so it can stay off.
      const bool translucent = v[0]->rgba[3] < 255 || v[1]->rgba[3] < 255 || v[2]->rgba[3] < 255 ||
                               (t && readsTransparency(*t, opaqueArea_[static_cast<size_t>(d.texture)], v, oneToOne));
      const bool needsBlend = d.blended && translucent;
      // k counts through the whole frame's indices, so this picks the frame's first triangle, not
      // the first of each draw.
      if (k == 0) firstNeedsBlend = needsBlend;
      const GLuint texture = static_cast<GLuint>(d.texture + 1);
      auto keyAt = std::find(keys_.begin(), keys_.end(), key);
      if (keyAt == keys_.end()) keyAt = keys_.insert(keys_.end(), key);
      const auto keyIndex = static_cast<GLuint>(keyAt - keys_.begin());
      const bool blend = needsBlend || (extra_ & BlendAll);
      const auto offset = static_cast<GLintptr>(vertexBytes + k * sizeof(uint32_t));
      if (!out.draws.empty()) {
        Draw& last = out.draws.back();
        // A triangle joins the previous draw when its state is the same and its indices follow
        // directly, so a quad's two triangles become one draw of 6. Since just the last draw is
        // tried, the drawing order is kept.
        if (last.texture == texture && last.sampler == keyIndex && last.blend == blend &&
            last.offset + static_cast<GLintptr>(last.count * sizeof(uint32_t)) == offset) {
          last.count += 3;
          continue;
        }
      }
      out.draws.push_back({texture, keyIndex, blend, 3, offset});
    }
  }
  // The clear is left out when the triangle at index 0 needs no blending and coversWindow accepts
  // the first six indices. A frame without a draw at index 0 keeps its clear, as firstNeedsBlend
  // is then still true.
  out.clear = (extra_ & ClearFirst) || firstNeedsBlend || !coversWindow(f, 0, scene.width, scene.height);
  return true;
}

// Counts draws after merging, with blending forced by the extras included. i has to be a loaded
// frame's index.
size_t BareScene::blendedDraws(size_t i) const {
  return static_cast<size_t>(
      std::count_if(frames_[i].draws.begin(), frames_[i].draws.end(), [](const Draw& d) { return d.blend; }));
}

void BareScene::bind() {
  glUseProgram(program_);
  glBindVertexArray(vao_);
  // The engine takes a horizontal edge through pixel centres by the top-left rule: it draws one
  // sub-pixel step up the window, which moves where texels are read too. The same viewport
  // gives the same pixels, at no cost.
  GLint bits = 8;
  // With 8 bits the step is 1/256 of a pixel. GL's window origin is at the bottom, so a positive y
  // moves the picture up.
  glGetIntegerv(GL_SUBPIXEL_BITS, &bits);
  glViewportIndexedf(0, 0, 1.0f / static_cast<float>(1 << std::clamp(bits, 1, 16)), static_cast<float>(width_),
                     static_cast<float>(height_));
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(background_[0], background_[1], background_[2], 1.0f);
  // These match no texture, sampler or blend flag of a draw, so the first draw after bind sets the
  // three itself, whatever GL had before.
  boundTexture_ = boundSampler_ = ~0u;
  blending_ = -1;
}

void BareScene::draw(size_t i) {
  const Frame& f = frames_[i];
  // Overwrites the buffer from its start, and has to come before the draws that read it.
  glNamedBufferSubData(buffer_, 0, static_cast<GLsizeiptr>(f.data.size()), f.data.data());
  if (f.clear) glClear(GL_COLOR_BUFFER_BIT);
  for (const Draw& d : f.draws) {
    // The assignment inside the call keeps the remembered name in step with GL. It carries over
    // from frame to frame until the next bind.
    if (d.texture != boundTexture_) glBindTextureUnit(0, boundTexture_ = d.texture);
    if (d.sampler != boundSampler_) glBindSampler(0, boundSampler_ = d.sampler);
    if (static_cast<int>(d.blend) != blending_) {
      blending_ = d.blend;
      d.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    }
    // The offset is in bytes from the start of the buffer and already includes the vertices in
    // front of the indices.
    glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(d.offset));
  }
}

} // namespace scenes
