// Points and rectangles in the library's integer geometry, with the rounding rules that
// move rectangles between resolution levels. Bottom and right are exclusive; rects are
// never normalised, so a missed intersection keeps its crossed coordinates.
#pragma once

#include <cstdint>

namespace ov {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Enlarging (f >= 1) rounds a*f to nearest; reducing maps the centre of pixel a,
// (a + 0.5) * f. Both truncate toward zero, in extended precision.
std::int32_t ScaleCoordinate(std::int32_t a, float f);

// Level >= 0: v << level. Level < 0: v / 2^-level rounded to nearest, halves upward.
std::int32_t ShiftByLevel(std::int32_t v, std::int16_t level);

struct Rect {
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t bottom = 0;
  std::int32_t right = 0;

  constexpr Rect() = default;
  constexpr Rect(std::int32_t t, std::int32_t l, std::int32_t b, std::int32_t r)
      : top(t), left(l), bottom(b), right(r) {}

  void Set(std::int32_t t, std::int32_t l, std::int32_t b, std::int32_t r) { *this = Rect(t, l, b, r); }
  // Widths in 64 bits first: coordinates from files may lie anywhere in the int32 range.
  std::int32_t Width() const { return Extent(left, right); }
  std::int32_t Height() const { return Extent(top, bottom); }
  Point TopLeft() const { return Point{left, top}; }
  bool IsEmpty() const { return !(left < right && top < bottom); }
  void Clear() { *this = Rect(); }

  Rect& Offset(Point p) {
    left += p.x;
    right += p.x;
    top += p.y;
    bottom += p.y;
    return *this;
  }
  Rect RelativeTo(Point p) const { return Rect(top - p.y, left - p.x, bottom - p.y, right - p.x); }
  Rect Intersect(const Rect& o) const {
    return Rect(top > o.top ? top : o.top, left > o.left ? left : o.left,
                bottom < o.bottom ? bottom : o.bottom, right < o.right ? right : o.right);
  }
  void SetOriginSize(Point p, std::int32_t width, std::int32_t height) {
    *this = FromOriginSize(p, width, height);
  }
  static Rect FromOriginSize(Point p, std::int32_t width, std::int32_t height) {
    return Rect(p.y, p.x, p.y + height, p.x + width);
  }
  Rect Scale(float xFactor, float yFactor) const {
    return Rect(ScaleCoordinate(top, yFactor), ScaleCoordinate(left, xFactor),
                ScaleCoordinate(bottom, yFactor), ScaleCoordinate(right, xFactor));
  }
  Rect ShiftByLevel(std::int16_t level) const {
    return Rect(ov::ShiftByLevel(top, level), ov::ShiftByLevel(left, level),
                ov::ShiftByLevel(bottom, level), ov::ShiftByLevel(right, level));
  }

  bool operator==(const Rect& o) const {
    return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }

 private:
  static std::int32_t Extent(std::int32_t from, std::int32_t to) {
    const std::int64_t d = std::int64_t{to} - from;
    return d <= 0 ? 0 : d > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(d);
  }
};

struct XYWH {
  std::int32_t x, y, width, height;
};
inline XYWH RectToXYWH(const Rect& r) { return XYWH{r.left, r.top, r.Width(), r.Height()}; }

}  // namespace ov
