// Loads fxenc32.dll the way a host program does: by name, then every export by name and by
// ordinal, and one handle opened and closed through the looked-up functions.
#include <gtest/gtest.h>
#include <windows.h>

#include "compressor/Fxenc32.h"

namespace {

// Listed in ordinal order: entry i is the export at ordinal i + 1, which the loop below relies on.
const char* const kExports[24] = {
    "OpenCompressor",     "ResetCompressor",       "CloseCompressor",     "StartIncrementalCompression",
    "GetNextImageRect",   "CompressToBuffer",      "EndIncrementalCompression", "SetInputFormat",
    "GetInputFormat",     "SetImageResolution",    "GetImageResolution",  "SetFIFFormat",
    "GetFIFFormat",       "SetFIFColorTable",      "GetMaxFIFSize",       "SetCompressCallback",
    "SetSearchBoxDimensions", "GetSearchBoxDimensions", "SetCompressionSpeed", "GetCompressionSpeed",
    "GetCompVersion",     "ClearImageBuffer",      "SetImageBuffer",      "GetFIFSizeEstimate",
};

template <class F>
F Lookup(HMODULE module, int ordinal) {
  // MAKEINTRESOURCEA puts the ordinal in a pointer's low word; casting through void* turns the
  // FARPROC into the typed pointer F.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

TEST(Fxenc32Dll, ExportsEveryFunctionByNameAndOrdinal) {
  HMODULE module = LoadLibraryA("fxenc32.dll");
  ASSERT_NE(module, nullptr) << "fxenc32.dll did not load: error " << GetLastError();
  for (int ordinal = 1; ordinal <= 24; ++ordinal) {
    SCOPED_TRACE(kExports[ordinal - 1]);
    FARPROC byName = GetProcAddress(module, kExports[ordinal - 1]);
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    ASSERT_NE(byName, nullptr);
    // Each export's name and ordinal must resolve to the same address.
    EXPECT_EQ(byName, byOrdinal);
  }
  // Ordinal 24 is the last one: there is no 25th export.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(25)), nullptr);

  // decltype of the header's declarations gives each looked-up pointer its declared signature.
  auto version = Lookup<decltype(&GetCompVersion)>(module, 21);
  auto open = Lookup<decltype(&OpenCompressor)>(module, 1);
  auto close = Lookup<decltype(&CloseCompressor)>(module, 3);
  auto speed = Lookup<decltype(&SetCompressionSpeed)>(module, 19);
  std::int32_t major = 0, minor = 0, handle = 0;
  ASSERT_EQ(version(&major, &minor), 0);
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 1);
  ASSERT_EQ(open(&handle, 0, 0, nullptr), 0);
  EXPECT_EQ(handle, 1);
  // A speed of 101 is refused with -160.
  EXPECT_EQ(speed(handle, 101), -160);
  EXPECT_EQ(close(handle), 0);
  // Closing a handle a second time fails with -101.
  EXPECT_EQ(close(handle), -101);
  // A handle left open is released with the library.
  ASSERT_EQ(open(&handle, 0, 0, nullptr), 0);
  // FreeLibrary has to succeed even with the second handle still open.
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
