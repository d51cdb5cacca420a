/*
 * Turns 2D primitives into vertices and indices in the shared batch buffer and records one draw
 * for each. The Add functions follow one path: reserve room for an exact number of vertices and
 * indices, write them, shift the indices by the room's baseIndex, then call drawShape or
 * drawTextured. The draw comes last because these helpers read the written colours back. When the
 * reservation fails, nothing is drawn. Segment counts of curves come from the Rule functions, fed
 * with sizes multiplied by the command list's maximum scaling.
 */
#include "graphics/Tessellation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/Renderer2DBuffer.hpp"
#include "graphics/Renderer2DCommandList.hpp"

namespace tlv::tessellation {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float TwoPi = 2.0f * Pi;

using Room = Renderer2DBuffer::Room;

Float2 operator+(Float2 a, Float2 b) { return {a.x + b.x, a.y + b.y}; }
Float2 operator-(Float2 a, Float2 b) { return {a.x - b.x, a.y - b.y}; }
Float2 operator*(Float2 a, float s) { return {a.x * s, a.y * s}; }
float dot(Float2 a, Float2 b) { return a.x * b.x + a.y * b.y; }
float length2(Float2 a) { return dot(a, a); }
// Needs a vector of non-zero length; a zero one divides by zero and gives non-finite components.
Float2 unit(Float2 a) { return a * (1.0f / std::sqrt(length2(a))); }
// The side vector (-e.y, e.x).
Float2 side(Float2 e) { return {-e.y, e.x}; }
Float2 toFloat(const Vec2& v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }

// Leaves the vertex's texture coordinates unwritten; the overload below sets them too.
void put(Vertex2D& v, Float2 p, const Color& c) {
  v.x = p.x;
  v.y = p.y;
  v.color = c;
}
void put(Vertex2D& v, Float2 p, float u, float w, const Color& c) {
  put(v, p, c);
  v.u = u;
  v.v = w;
}

bool reserve(Target& t, uint32 n, uint32 m, Room& room) { return t.buffer.reserve(n, m, t.commands, room); }

// Whether the n vertices written at the room all have alpha 1, and all are white.
bool opaqueColours(const Room& room, uint32 n) {
  // The AND stays 0xFF only while each alpha is 0xFF; a single 254 clears the result for the whole
  // draw.
  uint8 all = 0xFF;
  for (uint32 i = 0; i < n; ++i) all &= room.vertices[i].color.a;
  return all == 0xFF;
}
bool whiteColours(const Room& room, uint32 n) {
  uint8 all = 0xFF;
  for (uint32 i = 0; i < n; ++i) {
    const Color c = room.vertices[i].color;
    all &= static_cast<uint8>(c.r & c.g & c.b & c.a);
  }
  return all == 0xFF;
}

// The draw of a shape's n vertices and its indices.
void drawShape(Target& t, const Room& room, uint32 n, uint32 indexCount) {
  // The vertices must be complete by now, since their alphas decide the opaque flag.
  t.commands.addDraw(indexCount, VertexShaderMode2D::Builtin, PixelShaderMode2D::Shape, false, opaqueColours(room, n));
}

// Puts the texture in slot 0 and draws n vertices; texelExact(size) tells, from the texture's
// size, whether its texels land on pixels one to one.
template <class TexelExactOf>
void drawTextured(Target& t, const Texture& texture, const Room& room, uint32 n, uint32 indexCount,
                  TexelExactOf texelExact) {
  // The texture has to be set first: the slot read next supplies its format and size.
  t.commands.setPSTexture(0, texture);
  const Renderer2DCommandList::SlotTexture& slot = t.commands.psTexture0();
  // The alpha-only format wins over the colour test, so white vertices with such a texture still
  // use TexturedA8.
  const PixelShaderMode2D mode = slot.format == TextureFormat::A8_Unorm ? PixelShaderMode2D::TexturedA8
                                 : whiteColours(room, n)                ? PixelShaderMode2D::TexturedWhite
                                                                        : PixelShaderMode2D::Textured;
  t.commands.addDraw(indexCount, VertexShaderMode2D::Builtin, mode, texelExact(slot.size), opaqueColours(room, n));
}
void drawTextured(Target& t, const Texture& texture, const Room& room, uint32 n, uint32 indexCount) {
  drawTextured(t, texture, room, n, indexCount, [](const Size&) { return false; });
}

bool whole(float v) { return v == std::floor(v); }

void quadIndices(uint32* out, uint32 base) {
  // Vertices 0 and 1 are one edge and 2 and 3 the opposite one, in the same direction. Callers
  // therefore write corners in zigzag and not around the outline.
  const uint32 pattern[6] = {0, 1, 2, 2, 1, 3};
  for (uint32 i = 0; i < 6; ++i) out[i] = base + pattern[i];
}

// Triangle pairs over a strip of vertex pairs: segment j is 2j, 2j+1, 2j+2, 2j+2, 2j+1, 2j+3, each
// taken mod `wrap`.
void stripIndices(uint32* out, uint32 base, uint32 segments, uint32 wrap) {
  for (uint32 j = 0; j < segments; ++j) {
    const uint32 k = 2 * j;
    const uint32 local[6] = {k, k + 1, k + 2, k + 2, k + 1, k + 3};
    // With 4 segments and wrap 8, the last one is 6, 7, 0, 0, 7, 1, which closes a ring. An open
    // strip passes its full vertex count, which no index reaches.
    for (uint32 i = 0; i < 6; ++i) out[6 * j + i] = base + local[i] % wrap;
  }
}

// A fan around vertex 0 with n rim vertices 1..n, closed: (i + 1, 0, (i + 1) mod n + 1).
void fan(Target& t, Float2 c, float rx, float ry, uint32 n, const Color& color) {
  Room room;
  if (!reserve(t, n + 1, 3 * n, room)) return;
  put(room.vertices[0], c, color);
  const float step = TwoPi / static_cast<float>(n);
  for (uint32 i = 1; i <= n; ++i) {
    const float theta = static_cast<float>(i - 1) * step;
    // Screen y grows downwards, so subtracting the sine makes growing angles run counterclockwise
    // on screen.
    put(room.vertices[i], {c.x + std::cos(theta) * rx, c.y - std::sin(theta) * ry}, color);
  }
  for (uint32 i = 0; i < n; ++i) {
    room.indices[3 * i] = room.baseIndex + i + 1;
    room.indices[3 * i + 1] = room.baseIndex;
    // The modulo joins the last rim vertex to the first: with n 4 and i 3 it gives vertex 1.
    room.indices[3 * i + 2] = room.baseIndex + (i + 1) % n + 1;
  }
  drawShape(t, room, n + 1, 3 * n);
}

// A ring of n segments starting one step before angle 0: inner vertex 2i, outer 2i + 1.
void ring(Target& t, Float2 c, float ix, float iy, float ox, float oy, uint32 n, const Color& color) {
  Room room;
  if (!reserve(t, 2 * n, 6 * n, room)) return;
  const float step = TwoPi / static_cast<float>(n);
  for (uint32 i = 0; i < n; ++i) {
    // The early start merely turns the ring by one segment; as it is closed, the n segments still
    // cover the full circle.
    const float theta = (static_cast<float>(i) - 1.0f) * step;
    const float cs = std::cos(theta), sn = std::sin(theta);
    put(room.vertices[2 * i], {c.x + cs * ix, c.y - sn * iy}, color);
    put(room.vertices[2 * i + 1], {c.x + cs * ox, c.y - sn * oy}, color);
  }
  stripIndices(room.indices, room.baseIndex, n, 2 * n);
  drawShape(t, room, 2 * n, 6 * n);
}

// Whether a caller shape can be drawn: points, indices within them, and enough colours.
bool shapeFits(size_t pointCount, std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode) {
  if (pointCount == 0 || pointCount > MaxShapePoints || colors.empty()) return false;
  // Mode 1 paints the whole shape with colors[0]; other modes need one colour per point.
  if (colorMode != 1 && colors.size() < pointCount) return false;
  // Indices are local to the shape, so one beyond its points would reach vertices of other shapes
  // in the batch.
  return std::all_of(indices.begin(), indices.end(), [&](uint32 i) { return i < pointCount; });
}

// Checks come before the reservation, so a rejected shape takes no room. The map callback turns a
// caller's point, given by value or by pointer, into its final position.
template <class Points, class Map>
void shape(Target& t, const Points& points, std::span<const uint32> indices, std::span<const Color> colors,
           uint32 colorMode, Map map) {
  if (!shapeFits(points.size(), indices, colors, colorMode)) return;
  const uint32 n = static_cast<uint32>(points.size());
  const uint32 m = static_cast<uint32>(indices.size());
  Room room;
  if (!reserve(t, n, m, room)) return;
  for (uint32 j = 0; j < n; ++j) put(room.vertices[j], map(points[j]), colors[colorMode == 1 ? 0 : j]);
  for (uint32 i = 0; i < m; ++i) room.indices[i] = room.baseIndex + indices[i];
  drawShape(t, room, n, m);
}

// This pair lets one rotation template serve both spans of points and spans of pointers.
const Vec2& deref(const Vec2& v) { return v; }
const Vec2& deref(const Vec2* v) { return *v; }

} // namespace

float Target::maxScaling() const { return commands.maxScaling(); }

// Segment count for a scaled radius d, held between 0 and 255: 64 gives 14.4 + 18, cut to 32, and
// 1000 gives 243.
uint32 RuleA(float d) { return static_cast<uint32>(std::max(0.0f, std::min(255.0f, d * 0.225f + 18.0f))); }

// Small radii get fixed low counts and the linear rule takes over above 8, where 9 gives 20. The
// result is at least 4.
uint32 RuleB(float d) {
  if (d <= 1.0f) return 4;
  if (d <= 6.0f) return 7;
  if (d <= 8.0f) return 11;
  return RuleA(d);
}

// Scales the count by the share of a half turn, so angles from Pi upwards get the full count.
// Radius 100 gives 40 points, and an angle of Pi / 2 halves that to 20. At least 3 points remain,
// enough for two triangles.
uint32 RuleC(float d, float angle) {
  const float f = std::min(1.0f, std::fabs(angle) / Pi);
  return static_cast<uint32>(std::max(3.0f, static_cast<float>(RuleB(d)) * f));
}

void AddTriangle(Target& t, const std::array<Vec2, 3>& triangle, const std::array<Color, 3>& colors) {
  Room room;
  if (!reserve(t, 3, 3, room)) return;
  for (uint32 i = 0; i < 3; ++i) {
    put(room.vertices[i], toFloat(triangle[i]), 0.0f, 0.0f, colors[i]);
    room.indices[i] = room.baseIndex + i;
  }
  drawShape(t, room, 3, 3);
}

// The line becomes a quad that reaches half the thickness past both ends. From (0, 0) to (10, 0)
// with thickness 2, it covers x -1 to 11 and y -1 to 1. The ends must differ, since their
// difference is normalised.
void AddLine(Target& t, const Float2& begin, const Float2& end, float thickness, const std::array<Color, 2>& colors) {
  Room room;
  if (!reserve(t, 4, 6, room)) return;
  const float h = thickness * 0.5f;
  const Float2 e = unit(end - begin);
  const Float2 w{e.y, -e.x};
  put(room.vertices[0], begin - e * h + w * h, colors[0]);
  put(room.vertices[1], begin - e * h - w * h, colors[0]);
  put(room.vertices[2], end + e * h + w * h, colors[1]);
  put(room.vertices[3], end + e * h - w * h, colors[1]);
  quadIndices(room.indices, room.baseIndex);
  drawShape(t, room, 4, 6);
}

void AddRect(Target& t, const FloatRect& r, const std::array<Color, 4>& colors) {
  Room room;
  if (!reserve(t, 4, 6, room)) return;
  put(room.vertices[0], {r.left, r.top}, colors[0]);
  put(room.vertices[1], {r.right, r.top}, colors[1]);
  // Colours go around the rectangle from the top left, but vertices go in zigzag, so the bottom
  // left vertex takes colors[3].
  put(room.vertices[2], {r.left, r.bottom}, colors[3]);
  put(room.vertices[3], {r.right, r.bottom}, colors[2]);
  quadIndices(room.indices, room.baseIndex);
  drawShape(t, room, 4, 6);
}

void AddRectFrame(Target& t, const FloatRect& r, float th, const Color& color) {
  Room room;
  if (!reserve(t, 8, 24, room)) return;
  // Even vertices are the outer corners and odd ones the inner corners, which lie on the rectangle
  // itself: the frame grows outwards by th.
  const Float2 p[8] = {
      {r.left - th, r.top - th},  {r.left, r.top},  {r.left - th, r.bottom + th},  {r.left, r.bottom},
      {r.right + th, r.top - th}, {r.right, r.top}, {r.right + th, r.bottom + th}, {r.right, r.bottom}};
  for (uint32 i = 0; i < 8; ++i) put(room.vertices[i], p[i], color);
  // Two triangles for each side, in the order left, top, right, bottom.
  const uint32 local[24] = {0, 1, 2, 3, 2, 1, 0, 4, 1, 5, 1, 4, 5, 4, 7, 6, 7, 4, 3, 7, 2, 6, 2, 7};
  for (uint32 i = 0; i < 24; ++i) room.indices[i] = room.baseIndex + local[i];
  drawShape(t, room, 8, 24);
}

void AddCircle(Target& t, const Float2& c, float r, uint32 quality, const Color& color) {
  const float size = t.maxScaling() * std::fabs(r);
  // Quality 2 forces the textured quad, and 0 picks it up to a scaled radius of 64. Other values,
  // and larger circles under 0, get the triangle fan.
  if (quality == 2 || (quality == 0 && size <= 64.0f)) {
    Room room;
    if (!reserve(t, 4, 6, room)) return;
    // The absolute radius keeps the quad's corners in order for a negative r.
    const float a = std::fabs(r);
    put(room.vertices[0], {c.x - a, c.y - a}, 0.0f, 0.0f, color);
    put(room.vertices[1], {c.x + a, c.y - a}, 1.0f, 0.0f, color);
    put(room.vertices[2], {c.x - a, c.y + a}, 0.0f, 1.0f, color);
    put(room.vertices[3], {c.x + a, c.y + a}, 1.0f, 1.0f, color);
    quadIndices(room.indices, room.baseIndex);
    drawTextured(t, t.circleTexture, room, 4, 6);
    return;
  }
  fan(t, c, r, r, RuleA(size), color);
}

void AddEllipse(Target& t, const Float2& c, float rx, float ry, const Color& color) {
  // The larger radius sets the count, so the longer axis does not turn out coarse.
  fan(t, c, rx, ry, RuleA(t.maxScaling() * std::max(std::fabs(rx), std::fabs(ry))), color);
}

void AddCircleFrame(Target& t, const Float2& c, float a, float th, const Color& color) {
  // The inner edge lies at a and the thickness is added outside it, so the outer radius also
  // decides the segment count.
  ring(t, c, a, a, a + th, a + th, RuleB(t.maxScaling() * (a + th)), color);
}

void AddEllipseFrame(Target& t, const Float2& c, float rx, float ry, float th, const Color& color) {
  const uint32 n = RuleB(t.maxScaling() * std::max(std::fabs(rx + th), std::fabs(ry + th)));
  ring(t, c, rx, ry, rx + th, ry + th, n, color);
}

void AddCirclePie(Target& t, const Float2& c, float r, float start, float angle, const Color& color) {
  if (angle == 0.0f) return;
  // More than a full turn would make the pie overlap itself.
  angle = std::clamp(angle, -TwoPi, TwoPi);
  const uint32 m = RuleC(t.maxScaling() * r, angle);
  // The m rim points bound n triangles. Unlike fan(), the rim is not closed, so a pie needs one
  // point more than it has triangles.
  const uint32 n = m - 1;
  Room room;
  if (!reserve(t, m + 1, 3 * n, room)) return;
  put(room.vertices[0], c, color);
  // Angles from the caller start at the top and run clockwise, while theta starts at the right and
  // runs the other way. Start 0 and angle Pi / 2 give first 0 and last theta Pi / 2: the upper
  // right quarter.
  const float first = Pi / 2.0f - (start + angle);
  const float step = (TwoPi / static_cast<float>(n)) * (angle / TwoPi);
  for (uint32 i = 1; i <= m; ++i) {
    const float theta = first + static_cast<float>(i - 1) * step;
    put(room.vertices[i], {c.x + std::cos(theta) * r, c.y - std::sin(theta) * r}, color);
  }
  for (uint32 i = 0; i < n; ++i) {
    room.indices[3 * i] = room.baseIndex + i + 1;
    room.indices[3 * i + 1] = room.baseIndex;
    // No modulo here: the last triangle ends at rim vertex m, and the cut sides run back to the
    // centre.
    room.indices[3 * i + 2] = room.baseIndex + i + 2;
  }
  drawShape(t, room, m + 1, 3 * n);
}

void AddCircleArc(Target& t, const Float2& c, float r, float start, float angle, float th, const Color& color) {
  angle = std::clamp(angle, -TwoPi, TwoPi);
  // The count depends on the outer radius alone, so a short arc gets as many points as a full
  // turn.
  const uint32 m = RuleB(t.maxScaling() * (r + th));
  const uint32 n = m - 1;
  Room room;
  if (!reserve(t, 2 * m, 6 * n, room)) return;
  const float first = Pi / 2.0f - (start + angle);
  const float step = (TwoPi / static_cast<float>(n)) * (angle / TwoPi);
  for (uint32 i = 0; i < m; ++i) {
    const float theta = first + static_cast<float>(i) * step;
    const float cs = std::cos(theta), sn = std::sin(theta);
    // Inner and outer points alternate, as stripIndices() expects: vertex 2i lies at r and 2i + 1
    // at r + th.
    put(room.vertices[2 * i], {c.x + cs * r, c.y - sn * r}, color);
    put(room.vertices[2 * i + 1], {c.x + cs * (r + th), c.y - sn * (r + th)}, color);
  }
  stripIndices(room.indices, room.baseIndex, n, 2 * m);
  drawShape(t, room, 2 * m, 6 * n);
}

void AddQuad(Target& t, const FloatQuad& q, const std::array<Color, 4>& colors) {
  Room room;
  if (!reserve(t, 4, 6, room)) return;
  put(room.vertices[0], q.p[0], colors[0]);
  put(room.vertices[1], q.p[1], colors[1]);
  // The quad's points go around its outline, so points 3 and 2 are swapped for the zigzag order,
  // each with its colour.
  put(room.vertices[2], q.p[3], colors[3]);
  put(room.vertices[3], q.p[2], colors[2]);
  quadIndices(room.indices, room.baseIndex);
  drawShape(t, room, 4, 6);
}

// Builds the centre line for AddLineString(): q gets the points without near repeats, and w gets
// the path with an extra point at sharp corners. Both come back empty when fewer than two distinct
// points remain. The arrays are cleared first, so callers can reuse them.
void LineStringPath(const Vec2* p, uint32 count, bool closed, float eps, Array<Float2>& q, Array<Float2>& w) {
  q.clear();
  w.clear();
  if (!p || count < 2) return;
  q.push_back(toFloat(p[0]));
  for (uint32 i = 1; i < count; ++i) {
    const Float2 point = toFloat(p[i]);
    // eps is compared with the squared distance: with eps 0.01, a point less than 0.1 from the
    // input point before it is left out.
    if (length2(point - toFloat(p[i - 1])) >= eps) q.push_back(point);
  }
  // A closing point that repeats the first would create a segment of nearly no length, whose
  // direction cannot be relied on.
  if (closed && q.size() >= 2 && length2(q.back() - q.front()) <= eps) q.pop_back();
  if (q.size() < 2) {
    q.clear();
    return;
  }
  const size_t n = q.size();
  // The joint point, then an extra point when the corner is sharp.
  const auto joint = [&](Float2 prev, Float2 at, Float2 next) {
    w.push_back(at);
    const Float2 a = unit(prev - at), b = unit(next - at);
    // a and b point from the corner to its neighbours, so 0.55 means an inner angle of about 57
    // degrees. Wider corners keep a single miter, which reaches at most about 2.1 times the half
    // thickness.
    if (!(dot(a, b) > 0.55f)) return;
    // Incoming plus outgoing direction points along the turn's halfway direction. The short step
    // added there splits a near reversal into two turns of about 90 degrees, whose miters stay
    // short.
    const Float2 sum = unit(at - prev) + b;
    const float len2 = length2(sum);
    if (len2 > 0.0f && std::isfinite(len2)) {
      Float2 dir = unit(sum);
      if (dot(dir, b) < 0.0f) dir = dir * -1.0f;
      w.push_back(at + dir * eps);
    } else {
      // In an exact reversal the two directions cancel and leave nothing to normalise, so the step
      // goes sideways instead.
      const Float2 e = unit(at - prev);
      w.push_back(at + Float2{-e.y, e.x} * 0.001f);
    }
  };
  w.push_back(q[0]);
  // An open path has no joint at its last point; a closed one does, with q[0] as the next point.
  const size_t last = closed ? n - 1 : n - 2;
  for (size_t i = 1; i <= last; ++i) joint(q[i - 1], q[i], i + 1 < n ? q[i + 1] : q[0]);
  if (!closed) {
    w.push_back(q[n - 1]);
  } else {
    // The joint at q0: its point already leads the path; an extra point goes to the end.
    const size_t before = w.size();
    joint(q[n - 1], q[0], q[1]);
    // joint() has pushed q[0] a second time; removing that copy leaves just the extra point, if
    // there was one.
    w.erase(w.begin() + static_cast<std::ptrdiff_t>(before));
  }
}

void AddLineString(Target& t, const Vec2* points, uint32 count, const Optional<Float2>& offset, float thickness,
                   const Color& color, bool closed) {
  if (!points || count < 2) return;
  // The tolerance shrinks as the scaling grows: 0.01 at scale 1, 0.005 at scale 2.
  const float eps = static_cast<float>(0.01 / static_cast<double>(t.maxScaling()));
  // The path is built in the target's scratch arrays, so their previous content is lost with each
  // call.
  Array<Float2>& w = t.scratchB;
  LineStringPath(points, count, closed, eps, t.scratchA, w);
  const size_t K = w.size();
  // The limit applies to the finished path, which can hold more points than the caller passed
  // because of sharp corners.
  if (K < 2 || K > MaxLineStringPath) return;
  const uint32 k = static_cast<uint32>(K);
  // A closed path has one segment more, from the last point back to the first.
  const uint32 segments = closed ? k : k - 1;
  Room room;
  if (!reserve(t, 2 * k, 6 * segments, room)) return;
  const float h = thickness * 0.5f;
  const Float2 shift = offset ? *offset : Float2{};
  const auto pair = [&](uint32 i, Float2 v, float scale) {
    put(room.vertices[2 * i], w[i] - v * scale + shift, color);
    put(room.vertices[2 * i + 1], w[i] + v * scale + shift, color);
  };
  const auto miter = [&](uint32 i, Float2 prev, Float2 next) {
    const Float2 eIn = unit(w[i] - prev), eOut = unit(next - w[i]);
    const Float2 m = side(unit(eIn + eOut));
    // Dividing by the cosine of half the turn keeps both edges at distance h from the segments. At
    // a right angle the cosine is about 0.707, so h 2 gives an offset of about 2.83.
    pair(i, m, h / dot(m, side(eIn)));
  };
  for (uint32 i = 0; i < k; ++i) {
    // The ends of an open path have one neighbour, so their edge stands square to that segment and
    // has no miter.
    if (!closed && i == 0)
      pair(0, side(unit(w[1] - w[0])), h);
    else if (!closed && i == k - 1)
      pair(i, side(unit(w[i] - w[i - 1])), h);
    else
      miter(i, w[(i + k - 1) % k], w[(i + 1) % k]);
  }
  // Wrapping at 2k joins the last pair to the first on a closed path and has no effect on an open
  // one.
  stripIndices(room.indices, room.baseIndex, segments, 2 * k);
  drawShape(t, room, 2 * k, 6 * segments);
}

void AddShape(Target& t, std::span<const Vec2* const> points, const Optional<Float2>& offset,
              std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode) {
  const Float2 shift = offset ? *offset : Float2{};
  // The pointers are followed while the vertices are written and are not kept.
  shape(t, points, indices, colors, colorMode, [&](const Vec2* p) { return toFloat(*p) + shift; });
}

void AddShape(Target& t, std::span<const Vec2> points, const Optional<Float2>& offset, std::span<const uint32> indices,
              std::span<const Color> colors, uint32 colorMode) {
  const Float2 shift = offset ? *offset : Float2{};
  shape(t, points, indices, colors, colorMode, [&](const Vec2& p) { return toFloat(p) + shift; });
}

namespace {
template <class P>
auto rotation(float s, float c, const Float2& tr) {
  // Captures by value, as the returned function outlives this call's parameters.
  return [=](const P& point) {
    const Float2 p = toFloat(deref(point));
    // Rotates first and translates afterwards. With s 1 and c 0, the point (1, 0) becomes (0, 1)
    // plus tr.
    return Float2{p.x * c - p.y * s + tr.x, p.x * s + p.y * c + tr.y};
  };
}
} // namespace

void AddShapeTransformed(Target& t, std::span<const Vec2* const> points, float s, float c, const Float2& tr,
                         std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode) {
  shape(t, points, indices, colors, colorMode, rotation<const Vec2*>(s, c, tr));
}

void AddShapeTransformed(Target& t, std::span<const Vec2> points, float s, float c, const Float2& tr,
                         std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode) {
  shape(t, points, indices, colors, colorMode, rotation<Vec2>(s, c, tr));
}

void AddTexturedQuad(Target& t, const Texture& texture, const FloatQuad& q, const FloatRect& uv, const Color& color) {
  Room room;
  if (!reserve(t, 4, 6, room)) return;
  put(room.vertices[0], q.p[0], uv.left, uv.top, color);
  put(room.vertices[1], q.p[1], uv.right, uv.top, color);
  // As in AddQuad(), points 3 and 2 are swapped, and each keeps its own corner of the uv
  // rectangle.
  put(room.vertices[2], q.p[3], uv.left, uv.bottom, color);
  put(room.vertices[3], q.p[2], uv.right, uv.bottom, color);
  quadIndices(room.indices, room.baseIndex);
  drawTextured(t, texture, room, 4, 6);
}

void AddTexturedRect(Target& t, const Texture& texture, const FloatRect& r, const FloatRect& uv, const Color& color) {
  Room room;
  if (!reserve(t, 4, 6, room)) return;
  put(room.vertices[0], {r.left, r.top}, uv.left, uv.top, color);
  put(room.vertices[1], {r.right, r.top}, uv.right, uv.top, color);
  put(room.vertices[2], {r.left, r.bottom}, uv.left, uv.bottom, color);
  put(room.vertices[3], {r.right, r.bottom}, uv.right, uv.bottom, color);
  quadIndices(room.indices, room.baseIndex);
  drawTextured(t, texture, room, 4, 6,
               [&](const Size& size) { return TexelExact(t.commands.transform(), size, r, uv); });
}

bool TexelExact(const Mat3x2& m, const Size& texture, const FloatRect& r, const FloatRect& uv) {
  // Only a pure translation can qualify; scaling or rotation would move texels off the pixel grid.
  if (m._11 != 1.0f || m._12 != 0.0f || m._21 != 0.0f || m._22 != 1.0f) return false;
  const auto w = static_cast<float>(texture.width), h = static_cast<float>(texture.height);
  const float width = r.right - r.left, height = r.bottom - r.top;
  // The size in pixels must equal the size in texels, and both origins must be whole. A 64 wide
  // texture with u 0 to 0.5 covers 32 texels, so the rectangle must be 32 wide; left 10.5 passes
  // only with a translation such as 0.5. The comparisons are exact, so a rounding difference gives
  // false.
  return width > 0 && height > 0 && width == (uv.right - uv.left) * w && height == (uv.bottom - uv.top) * h &&
         whole(r.left + m._31) && whole(r.top + m._32) && whole(uv.left * w) && whole(uv.top * h);
}

void AddSpriteRange(Target& t, const Optional<Texture>& texture, const Sprite& sprite, uint32 firstIndex,
                    uint32 indexCount, const Optional<Float2>& offset, const Optional<Color>& color) {
  const size_t total = sprite.indices.size();
  if (total == 0 || firstIndex >= total) return;
  // Cuts the range at the end of the index list: from 12 indices, first 6 and count 100 leave 6.
  // The check above keeps the subtraction from wrapping.
  const uint32 count = static_cast<uint32>(std::min<size_t>(indexCount, total - firstIndex));
  // Vertices are copied whole even for a partial range, so the entire sprite has to fit into one
  // batch.
  if (sprite.vertices.size() > Renderer2DBuffer::BatchVertices) return;
  const uint32 n = static_cast<uint32>(sprite.vertices.size());
  Room room;
  if (!reserve(t, n, count, room)) return;
  std::copy(sprite.vertices.begin(), sprite.vertices.end(), room.vertices);
  // Offset and colour change the copy in the buffer; the sprite itself stays as it is and can be
  // drawn again.
  if (offset)
    for (uint32 j = 0; j < n; ++j) {
      room.vertices[j].x += offset->x;
      room.vertices[j].y += offset->y;
    }
  if (color)
    for (uint32 j = 0; j < n; ++j) room.vertices[j].color = *color;
  // Sprite indices count from its first vertex, which is why the base is added even when the range
  // starts later.
  for (uint32 i = 0; i < count; ++i) room.indices[i] = room.baseIndex + sprite.indices[firstIndex + i];
  if (texture)
    drawTextured(t, *texture, room, n, count);
  else
    drawShape(t, room, n, count);
}

} // namespace tlv::tessellation
