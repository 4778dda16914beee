// Binding fxdec32 by ordinal: all of 1 to 34 or nothing.
#include <gtest/gtest.h>

#include "platform/fxdec32/Fxdec32Stub.h"
#include "plugin/format/fif/FxdecLibrary.h"
#include "tests/platform/host/support/HostTestSupport.h"

namespace ov::format {
namespace {

// Loads the library build that exports every ordinal and checks that each ordinal from 1 to
// kFxdBoundOrdinals resolves. The ordinals just outside that range, 0 and one past the end, must
// give nullptr.
TEST(FxdecLibrary, BindsEveryOrdinalOfTheLibrary) {
  FxdecLibrary decoder;
  ASSERT_TRUE(decoder.Load(ov::testing::HostPath(OV_FXDEC32_STUB)));
  for (int n = 1; n <= kFxdBoundOrdinals; ++n) EXPECT_NE(decoder.Ordinal(n), nullptr) << n;
  EXPECT_EQ(decoder.Ordinal(0), nullptr);
  EXPECT_EQ(decoder.Ordinal(kFxdBoundOrdinals + 1), nullptr);
  // Each bound function is the ordinal's own: the stand-in answers with a status per ordinal.
  FxdHandle handle = 0;
  // These are out-parameters and scratch buffers for the calls below. Their contents do not
  // matter; only each call's returned status is compared.
  std::int32_t a = 0, b = 0, c = 0;
  std::uint8_t palette[768] = {}, flags[256] = {};
  // Each typed accessor is called with arguments of its own signature and must return the status
  // for its ordinal number. An accessor bound to the wrong ordinal shows up as a mismatched
  // status.
  EXPECT_EQ(decoder.Create()(&handle), FxdStubStatus(1));
  EXPECT_EQ(decoder.Destroy()(handle), FxdStubStatus(2));
  EXPECT_EQ(decoder.Attach()(handle, palette, 4), FxdStubStatus(3));
  EXPECT_EQ(decoder.EndWork()(handle), FxdStubStatus(4));
  EXPECT_EQ(decoder.GetImageInfo()(handle, &a, &b, &c), FxdStubStatus(9));
  EXPECT_EQ(decoder.GetOutputSize()(handle, &a, &b), FxdStubStatus(10));
  EXPECT_EQ(decoder.SetOutputSize()(handle, 300, 300), FxdStubStatus(11));
  EXPECT_EQ(decoder.SetPixelLayout()(handle, 1, 2, 3, 4, 0), FxdStubStatus(13));
  EXPECT_EQ(decoder.DecodeRect()(handle, palette, 0, 0, 0, 0, 0), FxdStubStatus(14));
  EXPECT_EQ(decoder.SetProgressProc()(handle, nullptr, 2), FxdStubStatus(17));
  EXPECT_EQ(decoder.GetNaturalSize()(handle, &a, &b), FxdStubStatus(18));
  EXPECT_EQ(decoder.SetChannelOrder()(handle, 1, 2, 3, 4), FxdStubStatus(20));
  EXPECT_EQ(decoder.GetPalette()(handle, palette), FxdStubStatus(23));
  EXPECT_EQ(decoder.SetPalette()(handle, palette, flags, 256), FxdStubStatus(24));
  EXPECT_EQ(decoder.Probe()(palette, 4, &a), FxdStubStatus(28));
  EXPECT_EQ(decoder.FeedHeader()(handle, palette, 4, &a, &b), FxdStubStatus(29));
  // These are exactly the ordinals from 1 to 34 that have no typed accessor called above, so
  // together the two parts cover all 34.
  for (int n : {5, 6, 7, 8, 12, 15, 16, 19, 21, 22, 25, 26, 27, 30, 31, 32, 33, 34}) {
    // The pointer goes through void* to a no-argument cdecl function. Under cdecl the caller
    // removes any arguments, so a call with none leaves the stack balanced.
    auto reserved = reinterpret_cast<FxdStatus(OV_CDECL*)()>(reinterpret_cast<void*>(decoder.Ordinal(n)));
    EXPECT_EQ(reserved(), FxdStubStatus(n)) << n;
  }
}

// Binding is all or nothing. A library that lacks one ordinal fails to load, and so does a path
// whose folder does not exist.
TEST(FxdecLibrary, ALibraryWithoutEveryOrdinalIsNotBound) {
  FxdecLibrary decoder;
  EXPECT_FALSE(decoder.Load(ov::testing::HostPath(OV_FXDEC32_MISSING34)));
  EXPECT_FALSE(decoder.Loaded());
  // Even ordinal 1 stays unbound after the failed load.
  EXPECT_EQ(decoder.Ordinal(1), nullptr);
  EXPECT_FALSE(decoder.Load(L"Z:\\no\\such\\folder\\fxdec32.dll"));
  EXPECT_FALSE(decoder.Loaded());
}

}  // namespace
}  // namespace ov::format
