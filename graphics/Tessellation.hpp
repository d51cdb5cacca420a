#pragma once
// The 2D shapes: each one reserves exactly its vertices and indices in the 2D renderer's buffer,
// writes them and records one draw. Positions are pixels before the 2D transform; curves choose
// their segment counts from the transform's scale.
#include <array>
#include <span>

#include "core/Array.hpp"
#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "core/Mat3x2.hpp"
#include "core/Optional.hpp"
#include "graphics/Sprite.hpp"
#include "graphics/Texture.hpp"
#include "graphics/TextureRegion.hpp"
#include "graphics/Vertex2D.hpp"

namespace tlv {

class Renderer2DBuffer;
class Renderer2DCommandList;

namespace tessellation {

// Limits of one shape: it must fit one batch.
constexpr uint32 MaxShapePoints = 65535;
constexpr uint32 MaxLineStringPath = 32768;

// Segment counts from the on-screen size d.
uint32 RuleA(float d);
uint32 RuleB(float d);
uint32 RuleC(float d, float angle);

// Where shapes go: the frame's buffer and command list, the scale of the current transform, the
// circle texture for small circles, and scratch room the line string reuses.
struct Target {
  Renderer2DBuffer& buffer;
  Renderer2DCommandList& commands;
  const Texture& circleTexture;
  Array<Float2>& scratchA;
  Array<Float2>& scratchB;
  float maxScaling() const;
};

// Whether the rectangle shows the texture's texels one to one on whole pixels under the transform
// `m`: every pixel centre then falls on a texel centre, where each filter gives that texel.
bool TexelExact(const Mat3x2& m, const Size& texture, const FloatRect& r, const FloatRect& uv);

// The cleaned-up path of a line string (duplicate points dropped, sharp corners split in two);
// empty when fewer than two points remain.
void LineStringPath(const Vec2* points, uint32 count, bool closed, float epsilon, Array<Float2>& cleaned,
                    Array<Float2>& path);

void AddTriangle(Target& t, const std::array<Vec2, 3>& triangle, const std::array<Color, 3>& colors);
void AddLine(Target& t, const Float2& begin, const Float2& end, float thickness, const std::array<Color, 2>& colors);
void AddRect(Target& t, const FloatRect& rect, const std::array<Color, 4>& colors);
void AddRectFrame(Target& t, const FloatRect& inner, float thickness, const Color& color);
void AddCircle(Target& t, const Float2& center, float r, uint32 quality, const Color& color);
void AddCircleFrame(Target& t, const Float2& center, float innerRadius, float thickness, const Color& color);
void AddCirclePie(Target& t, const Float2& center, float r, float startAngle, float angle, const Color& color);
void AddCircleArc(Target& t, const Float2& center, float innerRadius, float startAngle, float angle, float thickness,
                  const Color& color);
void AddEllipse(Target& t, const Float2& center, float rx, float ry, const Color& color);
void AddEllipseFrame(Target& t, const Float2& center, float rx, float ry, float thickness, const Color& color);
void AddQuad(Target& t, const FloatQuad& quad, const std::array<Color, 4>& colors);
void AddLineString(Target& t, const Vec2* points, uint32 count, const Optional<Float2>& offset, float thickness,
                   const Color& color, bool closed);
// Shapes over caller points and indices. colorMode 1: colors[0] for every point, else one colour
// per point. Nothing is drawn without points, with an index past the points, or without
// enough colours.
void AddShape(Target& t, std::span<const Vec2* const> points, const Optional<Float2>& offset,
              std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode);
void AddShape(Target& t, std::span<const Vec2> points, const Optional<Float2>& offset, std::span<const uint32> indices,
              std::span<const Color> colors, uint32 colorMode);
// Each point maps to (x c - y s + t.x, x s + y c + t.y).
void AddShapeTransformed(Target& t, std::span<const Vec2* const> points, float s, float c, const Float2& translation,
                         std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode);
void AddShapeTransformed(Target& t, std::span<const Vec2> points, float s, float c, const Float2& translation,
                         std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode);
void AddTexturedQuad(Target& t, const Texture& texture, const FloatQuad& quad, const FloatRect& uv, const Color& color);
void AddTexturedRect(Target& t, const Texture& texture, const FloatRect& rect, const FloatRect& uv, const Color& color);
void AddSpriteRange(Target& t, const Optional<Texture>& texture, const Sprite& sprite, uint32 firstIndex,
                    uint32 indexCount, const Optional<Float2>& offset, const Optional<Color>& color);

} // namespace tessellation
} // namespace tlv
