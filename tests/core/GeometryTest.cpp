/*
 * Checks the contains and intersects tests of points, rectangles and circles, the conversions
 * between integer and floating-point types, and the Optional holder. A rectangle is half-open for
 * points: its left and top edges belong to it, its right and bottom edges do not. Circles are
 * closed, so touching the rim counts. Many cases therefore lie exactly on an edge, with a near
 * miss beside them. The Optional tests take a holder through empty, engaged and emptied again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "core/Optional.hpp"

using tlv::Circle;
using tlv::Point;
using tlv::Rect;
using tlv::RectF;
using tlv::Vec2;

TEST(Geometry, RectContainsPointHalfOpen) {
  struct Case {
    Rect r;
    Point p;
    bool want;
  };
  // Pushes x + w beyond int32: for {big, big, big, big} the right edge is 4294967294, so the sum
  // needs a wider type than the fields have.
  constexpr tlv::int32 big = std::numeric_limits<tlv::int32>::max();
  const Case cases[] = {
      {{0, 0, 10, 10}, {0, 0}, true},           {{0, 0, 10, 10}, {9, 9}, true},
      {{0, 0, 10, 10}, {10, 5}, false},         {{0, 0, 10, 10}, {5, 10}, false},
      {{0, 0, 10, 10}, {-1, 5}, false},         {{0, 0, 0, 10}, {0, 0}, false}, // empty
      {{0, 0, -5, 10}, {-2, 0}, false},                                         // negative width
      {{big - 5, 0, 10, 10}, {big, 0}, true},                                   // x + w beyond int32 does not wrap
      {{big, big, big, big}, {big, big}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.r.contains(c.p), c.want) << c.r.x << "," << c.r.y << " " << c.p.x << "," << c.p.y;
    // The point's own test must give the same answer, so one table covers both directions.
    EXPECT_EQ(c.p.intersects(c.r), c.want);
  }
}

TEST(Geometry, RectOverlap) {
  struct Case {
    Rect a, b;
    bool want;
  };
  // Each rectangle must begin strictly before the other ends, on both axes. For the empty one at
  // 3, 0 < 3 and 3 < 10 both hold; for the empty one at 0, 0 < 0 fails.
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 0, 5, 5}, false}, // shared edge
      {{0, 0, 10, 10}, {9, 0, 5, 5}, true},
      {{0, 0, 10, 10}, {10, 10, 5, 5}, false}, // shared corner
      {{0, 0, 10, 10}, {2, 2, 3, 3}, true},    // inside
      {{0, 0, 10, 10}, {0, 10, 5, 5}, false},
      {{0, 0, 10, 10}, {-4, -4, 5, 5}, true},
      {{0, 0, 10, 10}, {3, 3, 0, 0}, true},  // an empty one strictly inside still passes the four tests
      {{0, 0, 10, 10}, {0, 0, 0, 0}, false}, // an empty one on the edge does not
      {{2147483600, 0, 100, 10}, {-2147483647 - 1, 0, 10, 10}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.intersects(c.b), c.want) << c.b.x << "," << c.b.y;
    // Overlap does not depend on which rectangle asks.
    EXPECT_EQ(c.b.intersects(c.a), c.want);
  }
}

TEST(Geometry, RectFContainsHalfOpen) {
  const double nan = std::nan("");
  // A comparison with NaN is false, so a NaN coordinate counts as outside. A test written the
  // other way round, as "not left of the edge", would let it in.
  const std::pair<Vec2, bool> cases[] = {
      {{0.999, 0}, true},     {{1.0, 0}, false},   {{0, 1.0}, false},   {{0, 0}, true},
      {{-1e-12, 0.5}, false}, {{nan, 0.5}, false}, {{0.5, nan}, false},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ((RectF{0, 0, 1, 1}.contains(p)), want) << p.x << "," << p.y;
  EXPECT_FALSE((RectF{nan, 0, 1, 1}.contains({0.5, 0.5})));
}

TEST(Geometry, CircleContainsRim) {
  const Circle c{0, 0, 1};
  EXPECT_TRUE(c.contains({1, 0}));
  EXPECT_TRUE(c.contains({0, -1}));
  EXPECT_TRUE(c.contains({0.7, 0.7}));
  EXPECT_FALSE(c.contains({0.71, 0.71}));
  EXPECT_FALSE(c.contains({1.0000001, 0}));
  // With radius 0 the centre alone belongs to the circle, since its distance 0 is not greater than
  // 0.
  EXPECT_TRUE((Circle{5, 5, 0}.contains({5, 5})));
}

TEST(Geometry, RectFIntersectsCircleClosed) {
  struct Case {
    RectF r;
    Circle c;
    bool want;
  };
  // What counts is the distance from the centre to the nearest point of the rectangle. From {-3,
  // -4} the nearest point is the corner {0, 0}, and 9 + 16 = 25 is exactly 5 squared. From {0, 0}
  // to the corner {1, 1} the square is 2, so radius 1.4 with 1.96 falls short.
  const Case cases[] = {
      {{1, -1, 2, 2}, {0, 0, 1}, true},             // touching the left edge
      {{1, 1, 1, 1}, {0, 0, std::sqrt(2.0)}, true}, // touching the corner
      {{1, 1, 1, 1}, {0, 0, 1.4}, false},           // short of the corner
      {{1, 1, 1, 1}, {0, 0, 1.0}, false},           // within both bands' reach, not the corner
      {{0, 0, 10, 10}, {5, 5, 1}, true},            // centre inside
      {{0, 0, 10, 10}, {5, 15, 4.9}, false},        // below, out of reach
      {{0, 0, 10, 10}, {5, 15, 5}, true},           // below, touching
      {{0, 0, 10, 10}, {-3, -4, 5}, true},          // corner at distance 5
      {{0, 0, 10, 10}, {-3, -4, 4.99}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.r.intersects(c.c), c.want) << c.c.x << "," << c.c.y << " r " << c.c.r;
}

TEST(Geometry, Conversions) {
  // Written as copy-initialisation, so it compiles only while the conversion from Point is
  // implicit.
  const Vec2 v = Point{3, -4};
  EXPECT_EQ(v, (Vec2{3.0, -4.0}));
  const RectF rf = Rect{1, 2, 3, 4};
  EXPECT_EQ(rf, (RectF{1, 2, 3, 4}));
  EXPECT_EQ((Point{3, 4} - Vec2{0.5, 1.5}), (Vec2{2.5, 2.5}));
  EXPECT_EQ((Vec2{1, 2} + Vec2{0.5, -3}), (Vec2{1.5, -1}));
  EXPECT_EQ((Point{2147483647, 0} - Vec2{-1, 0}), (Vec2{2147483648.0, 0})); // widened before subtracting
}

TEST(Optional, EmptyEngageCopy) {
  // bool is the type where "has a value" and "is true" are easily confused: a held false must
  // still count as a value.
  tlv::Optional<bool> b;
  EXPECT_FALSE(b.has_value());
  EXPECT_THROW(static_cast<void>(b.value()), tlv::bad_optional_access);
  b = false;
  ASSERT_TRUE(b.has_value());
  EXPECT_FALSE(*b);
  b = true;
  EXPECT_TRUE(b.value());

  tlv::Optional<tlv::uint32> u;
  u = 7u;
  EXPECT_EQ(u.value(), 7u);
  u = tlv::Optional<tlv::uint32>(); // copying an empty one empties the target
  EXPECT_FALSE(u.has_value());
  EXPECT_EQ(u.value_or(3u), 3u);

  // Dereferencing an empty Optional throws, unlike std::optional, where it is undefined. The catch
  // block is there to check the message as well as the type.
  try {
    static_cast<void>(*u);
    ADD_FAILURE() << "no exception";
  } catch (const tlv::bad_optional_access& e) {
    EXPECT_STREQ(e.what(), "bad Optional access");
  }
}

TEST(Optional, HeldValueLifetime) {
  // The value exists only while engaged: every construction is matched by one destruction.
  static int alive = 0;
  // A local class cannot use the ordinary local variables of its function, which is why the
  // counter it updates is static.
  struct Counted {
    std::string text;
    explicit Counted(std::string t) : text(std::move(t)) { ++alive; }
    Counted(const Counted& o) : text(o.text) { ++alive; }
    // Assignment only changes an object that is already alive, so the count stays as it is.
    Counted& operator=(const Counted&) = default;
    ~Counted() { --alive; }
  };
  {
    tlv::Optional<Counted> a;
    EXPECT_EQ(alive, 0);
    a.emplace("one");
    EXPECT_EQ(alive, 1);
    tlv::Optional<Counted> b = a;
    EXPECT_EQ(alive, 2);
    // The temporary is counted while it lives and is gone by the end of the statement.
    b = Counted("two"); // overwrites the held value
    EXPECT_EQ(b->text, "two");
    b = tlv::none;
    EXPECT_EQ(alive, 1);
    // Going through a reference keeps compilers from warning about a plain self-assignment.
    tlv::Optional<Counted>& self = a;
    a = self; // self-assignment keeps the value
    EXPECT_EQ(a->text, "one");
    b = a;
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(b->text, "one");
  }
  EXPECT_EQ(alive, 0);
}
