// The fxdec32 that ships exports ordinals 1 to 35, by ordinal only, as its callers bind them.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/fxdec32/Fxdec32.h"
#include "tests/platform/host/support/HostTestSupport.h"

namespace {

TEST(Fxdec32Exports, EveryOrdinalFromOneToThirtyFiveAndNoNames) {
  HMODULE library = LoadLibraryW(ov::testing::HostPath(OV_FXDEC32_DLL).c_str());
  ASSERT_NE(library, nullptr);
  for (int n = 1; n <= kFxdExportedOrdinals; ++n)
    EXPECT_NE(GetProcAddress(library, MAKEINTRESOURCEA(n)), nullptr) << "ordinal " << n;
  EXPECT_EQ(GetProcAddress(library, MAKEINTRESOURCEA(kFxdExportedOrdinals + 1)), nullptr);
  EXPECT_EQ(GetProcAddress(library, "FxdCreate"), nullptr);
  EXPECT_EQ(GetProcAddress(library, "FxdDecodeRect"), nullptr);
  FreeLibrary(library);
}

}  // namespace
