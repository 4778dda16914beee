// Float arithmetic pinned to single precision: the encoder's layer boundaries and progress
// points are part of the file, so they must not depend on whether the compiler keeps
// floats in wider registers (x87) or not.
#pragma once

namespace ov {

// a x b + c, each operation rounded to single precision.
inline float SingleMultiplyAdd(float a, float b, float c) {
  volatile float product = a * b;
  volatile float sum = product + c;
  return sum;
}

}  // namespace ov
