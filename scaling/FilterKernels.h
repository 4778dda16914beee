// The kernels of the filter resamplers, with how far each reaches and how it is
// stretched when reducing. Distances are in kernel units: the input distance times the
// filter scale (1 when enlarging, 1 / ratio when reducing).
#pragma once

#include <cmath>

namespace ov {

// The cubic with a = -1: sharp, with a negative lobe out to 2.
struct CubicKernel {
  template <class T>
  static T Value(T x) {
    x = std::fabs(x);
    if (x <= 1) return x * x * x - 2 * x * x + 1;
    if (x <= 2) return -x * x * x + 5 * x * x - 8 * x + 4;
    return 0;
  }
  template <class T>
  static T SupportWidth(T ratio) {
    return ratio * 2 > 2 ? ratio * 2 : T(2);
  }
};

// The same cubic inside 1, with a short lobe that ends at 1.5. Its reach stays 2 input
// samples at every ratio, so reductions beyond 4/3 cut the stretched kernel there.
struct ShortCubicKernel {
  template <class T>
  static T Value(T x) {
    x = std::fabs(x);
    if (x <= 1) return x * x * x - 2 * x * x + 1;
    if (x <= T(1.5)) return 2 * x * x - 5 * x + 3;
    return 0;
  }
  template <class T>
  static T SupportWidth(T) {
    return T(2);
  }
};

// exp(-4 x^2), never cut off inside its reach: a soft filter, not a copy at ratio 1.
struct GaussianKernel {
  template <class T>
  static T Value(T x) {
    return std::exp(-4 * x * x);
  }
  template <class T>
  static T SupportWidth(T ratio) {
    return ratio * 2 > 2 ? ratio * 2 : T(2);
  }
};

// 1 when enlarging, 1 / ratio when reducing, for every kernel.
template <class T>
inline T FilterScaleFor(T ratio) {
  const T inverse = T(1) / ratio;
  return inverse < 1 ? inverse : T(1);
}

}  // namespace ov
