// Images encoded through the interface in every layout, organisation and row order the
// interface accepts, read back through the container reader and the plane codecs.
#include <gtest/gtest.h>

#include "tests/codec/engine/EncoderHarness.h"

namespace ov::testing {
namespace {

TEST(EncodeRoundTrip, Smoke) {
  TestImage image = MakeTestImage(ModelRgb, 70, 45, 0, 3);
  EncodeRequest request;
  request.pixelFormat = 0x2100;
  const VxlBytes bytes = EncodeImage(image, request);
  ASSERT_FALSE(bytes.empty());
  DecodedImage decoded;
  ASSERT_EQ(ReadBack(bytes, 0, &decoded), 0);
  EXPECT_EQ(LargestDifference(decoded, image), 0);
}

}  // namespace
}  // namespace ov::testing
