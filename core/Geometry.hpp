#pragma once
// Value types of positions and shapes, and the hit tests between them.
#include <cmath>

#include "core/Types.hpp"

namespace tlv {

struct Color;
struct ColorF;
struct Rect;
struct RectF;
struct Circle;

struct Vec2 {
  double x = 0.0;
  double y = 0.0;

  constexpr Vec2 operator+(const Vec2& o) const noexcept { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(const Vec2& o) const noexcept { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const noexcept { return {-x, -y}; }
  constexpr Vec2 operator*(double s) const noexcept { return {x * s, y * s}; }
  constexpr Vec2 operator/(double s) const noexcept { return {x / s, y / s}; }
  constexpr Vec2& operator+=(const Vec2& o) noexcept { return *this = *this + o; }
  constexpr Vec2& operator-=(const Vec2& o) noexcept { return *this = *this - o; }
  constexpr Vec2& operator*=(double s) noexcept { return *this = *this * s; }
  constexpr bool operator==(const Vec2&) const noexcept = default;
  double length() const noexcept { return std::sqrt(x * x + y * y); }
};

constexpr Vec2 operator*(double s, const Vec2& v) noexcept { return v * s; }

struct Point {
  int32 x = 0;
  int32 y = 0;

  constexpr operator Vec2() const noexcept { return {static_cast<double>(x), static_cast<double>(y)}; }
  constexpr Point operator+(const Point& o) const noexcept { return {x + o.x, y + o.y}; }
  constexpr Point operator-(const Point& o) const noexcept { return {x - o.x, y - o.y}; }
  constexpr bool operator==(const Point&) const noexcept = default;
  // Whether the point lies in the rectangle (right and bottom edges outside).
  constexpr bool intersects(const Rect& r) const noexcept;
};

constexpr Vec2 operator-(const Point& p, const Vec2& v) noexcept {
  return {static_cast<double>(p.x) - v.x, static_cast<double>(p.y) - v.y};
}

struct Size {
  int32 width = 0;
  int32 height = 0;

  constexpr bool operator==(const Size&) const noexcept = default;
};

struct RectF {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;

  constexpr bool operator==(const RectF&) const noexcept = default;
  // Half-open: x <= p.x < x + w and y <= p.y < y + h; false with any NaN.
  constexpr bool contains(const Vec2& p) const noexcept { return x <= p.x && p.x < x + w && y <= p.y && p.y < y + h; }
  // Closed on every side: a circle touching an edge or a corner intersects.
  bool intersects(const Circle& c) const noexcept;
  // A soft drop shadow around the rectangle, moved by offset; returns the rectangle.
  const RectF& drawShadow(const Vec2& offset, double blurRadius, double spread, const ColorF& color) const;
};

struct Rect {
  int32 x = 0;
  int32 y = 0;
  int32 w = 0;
  int32 h = 0;

  constexpr operator RectF() const noexcept {
    return {static_cast<double>(x), static_cast<double>(y), static_cast<double>(w), static_cast<double>(h)};
  }
  constexpr bool operator==(const Rect&) const noexcept = default;
  // Half-open: x <= p.x < x + w and y <= p.y < y + h.
  constexpr bool contains(const Point& p) const noexcept {
    return x <= p.x && int64{p.x} < int64{x} + w && y <= p.y && int64{p.y} < int64{y} + h;
  }
  // Overlap of the interiors: rectangles sharing only an edge or a corner do not intersect.
  constexpr bool intersects(const Rect& o) const noexcept {
    return int64{x} < int64{o.x} + o.w && int64{o.x} < int64{x} + w && int64{y} < int64{o.y} + o.h &&
           int64{o.y} < int64{y} + h;
  }
  // The left mouse button went down, is down or went up this frame with the cursor inside.
  bool leftClicked() const;
  bool leftPressed() const;
  bool leftReleased() const;
  // The cursor (in the cursor-transform space) lies inside.
  bool mouseOver() const;
  // Filled rectangle; colours top-left, top-right, bottom-right, bottom-left.
  const Rect& draw(const Color& topLeft, const Color& topRight, const Color& bottomRight,
                   const Color& bottomLeft) const;
  const Rect& draw(const Color& color) const;
  // A frame covering innerThickness inside the edge and outerThickness outside it.
  const Rect& drawFrame(double innerThickness, double outerThickness, const Color& color) const;
  const Rect& drawShadow(const Vec2& offset, double blurRadius, double spread, const ColorF& color) const;
};

constexpr bool Point::intersects(const Rect& r) const noexcept { return r.contains(*this); }

struct Circle {
  double x = 0.0;
  double y = 0.0;
  double r = 0.0;

  constexpr bool operator==(const Circle&) const noexcept = default;
  Vec2 center() const noexcept { return {x, y}; }
  // The rim belongs to the circle.
  constexpr bool contains(const Vec2& p) const noexcept {
    return r * r >= (p.y - y) * (p.y - y) + (p.x - x) * (p.x - x);
  }
  // The left mouse button went down this frame with the cursor inside (the input component
  // answers; input/ defines it).
  bool leftClicked() const;
  // Draws the filled circle; returns the circle (graphics/ defines it).
  const Circle& draw(const Color& color) const;
};

} // namespace tlv
