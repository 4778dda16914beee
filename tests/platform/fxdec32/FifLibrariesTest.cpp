// fxenc32.dll and fxdec32.dll as they ship, side by side in a folder: a picture compressed
// through fxenc32's exports (whose closed loop loads fxdec32 from its own folder) and
// decoded back through fxdec32's ordinals; and fxenc32 alone, without its decoder.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "compressor/Fxenc32.h"
#include "platform/fxdec32/Fxdec32.h"
#include "tests/compressor/FifFixtures.h"
#include "tests/platform/host/support/HostTestSupport.h"

namespace {

using ov::testing::HostPath;
using ov::testing::ScratchFolder;

// GetProcAddress returns a FARPROC; casting it through void* lets it become any function pointer
// type F. A name that is not exported gives null.
template <class F>
F Bind(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
// MAKEINTRESOURCEA puts the ordinal in the low word of the name pointer, and GetProcAddress treats
// such a value as an ordinal lookup rather than a name.
template <class F>
F Bind(HMODULE module, int ordinal) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

// Holds fxenc32's named exports, each typed by decltype from the declarations in Fxenc32.h, so a
// call through them uses the header's signatures. A missing export leaves its pointer null.
struct Compressor {
  HMODULE module;
  decltype(&OpenCompressor) open;
  decltype(&CloseCompressor) close;
  decltype(&SetInputFormat) inputFormat;
  decltype(&SetCompressionSpeed) speed;
  decltype(&SetImageResolution) resolution;
  decltype(&GetMaxFIFSize) maxSize;
  decltype(&SetImageBuffer) buffer;
  decltype(&CompressToBuffer) compress;

  explicit Compressor(HMODULE m)
      : module(m),
        open(Bind<decltype(open)>(m, "OpenCompressor")),
        close(Bind<decltype(close)>(m, "CloseCompressor")),
        inputFormat(Bind<decltype(inputFormat)>(m, "SetInputFormat")),
        speed(Bind<decltype(speed)>(m, "SetCompressionSpeed")),
        resolution(Bind<decltype(resolution)>(m, "SetImageResolution")),
        maxSize(Bind<decltype(maxSize)>(m, "GetMaxFIFSize")),
        buffer(Bind<decltype(buffer)>(m, "SetImageBuffer")),
        compress(Bind<decltype(compress)>(m, "CompressToBuffer")) {}

  // Runs one whole compression on the handle it opens and returns only the compress status, for
  // the caller to assert. Every earlier step is merely EXPECTed to return 0, so setup failures are
  // reported without stopping the run.
  std::int32_t Run(const std::vector<std::uint8_t>& bgr, std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t>* out) {
    std::int32_t handle = 0;
    std::uint32_t bound = 0, size = 0;
    EXPECT_EQ(open(&handle, 0, 0, nullptr), 0);
    EXPECT_EQ(inputFormat(handle, 3, 2, 1, 4, 0), 0);
    EXPECT_EQ(speed(handle, 20), 0);
    EXPECT_EQ(resolution(handle, w, h, 0, 0, 117, 0), 0);
    EXPECT_EQ(maxSize(handle, &bound), 0);
    EXPECT_EQ(buffer(handle, bgr.data(), 3 * w), 0);
    // The output is sized to the bound GetMaxFIFSize reported, so compress writes into a buffer of
    // at least that many bytes.
    out->assign(bound, 0);
    const std::int32_t status = compress(handle, 70, out->data(), &size);
    // size starts at 0, so a compress that writes nothing leaves the stream empty, which the test
    // without a decoder relies on.
    out->resize(size);
    EXPECT_EQ(close(handle), 0);
    return status;
  }
};

TEST(FifLibraries, APictureThroughBothLibrariesComesBack) {
  ScratchFolder folder("fif_libraries_pair");
  ASSERT_TRUE(folder.Put(HostPath(OV_FXENC32_DLL), L"fxenc32.dll"));
  ASSERT_TRUE(folder.Put(HostPath(OV_FXDEC32_DLL), L"fxdec32.dll"));
  // Loaded by full path; the library's own folder is not the program's.
  HMODULE encoder = LoadLibraryW(folder.File(L"fxenc32.dll").c_str());
  ASSERT_NE(encoder, nullptr);
  const std::uint32_t w = 128, h = 96;
  const std::vector<std::uint8_t> picture = ov::fxenc::testing::SampleCrop("astronaut.png", w, h);
  std::vector<std::uint8_t> stream;
  ASSERT_EQ(Compressor(encoder).Run(picture, w, h, &stream), 0);
  ASSERT_GT(stream.size(), 123u);

  HMODULE decoder = LoadLibraryW(folder.File(L"fxdec32.dll").c_str());
  ASSERT_NE(decoder, nullptr);
  // Bound by ordinal only, since the shipped fxdec32 exports no names.
  auto create = Bind<FxdCreateFn>(decoder, kFxdOrdinalCreate);
  auto attach = Bind<FxdAttachFn>(decoder, kFxdOrdinalAttach);
  auto natural = Bind<FxdGetNaturalSizeFn>(decoder, kFxdOrdinalGetNaturalSize);
  auto decode = Bind<FxdDecodeRectFn>(decoder, kFxdOrdinalDecodeRect);
  auto endWork = Bind<FxdEndWorkFn>(decoder, kFxdOrdinalEndWork);
  auto destroy = Bind<FxdDestroyFn>(decoder, kFxdOrdinalDestroy);
  ASSERT_TRUE(create && attach && natural && decode && endWork && destroy);
  FxdHandle handle = 0;
  ASSERT_EQ(create(&handle), 0);
  ASSERT_EQ(attach(handle, stream.data(), static_cast<std::int32_t>(stream.size())), 0);
  std::int32_t nw = 0, nh = 0;
  ASSERT_EQ(natural(handle, &nw, &nh), 0);
  EXPECT_EQ(nw, 128);
  EXPECT_EQ(nh, 96);
  std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
  // Zero rectangle and row length ask for the whole picture at the output size. Here that is 128 x
  // 96 at three bytes a pixel, 36864 bytes, exactly rgb's size.
  ASSERT_EQ(decode(handle, rgb.data(), 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(endWork(handle), 0);
  EXPECT_EQ(destroy(handle), 0);
  // The coding is lossy, so the check is a quality floor rather than equality with the source.
  EXPECT_GT(ov::fxenc::testing::Psnr(picture, rgb), 27.0);
  // The same stream as the native build writes it.
  std::vector<std::uint8_t> again;
  // A second Run on the same loaded module must give the identical bytes, so compression carries
  // no state between runs that changes its output.
  ASSERT_EQ(Compressor(encoder).Run(picture, w, h, &again), 0);
  EXPECT_EQ(again, stream);
  FreeLibrary(decoder);
  FreeLibrary(encoder);
}

TEST(FifLibraries, WithoutItsDecoderBesideItACompressionFails) {
  ScratchFolder folder("fif_libraries_alone");
  ASSERT_TRUE(folder.Put(HostPath(OV_FXENC32_DLL), L"fxenc32.dll"));
  HMODULE encoder = LoadLibraryW(folder.File(L"fxenc32.dll").c_str());
  ASSERT_NE(encoder, nullptr);
  const std::vector<std::uint8_t> picture = ov::fxenc::testing::SampleCrop("camera.png", 64, 64);
  std::vector<std::uint8_t> stream;
  // With only fxenc32 in the folder, every setup step must still succeed; the compress call alone
  // fails, with FXENC_NO_DECODER, and writes no bytes.
  EXPECT_EQ(Compressor(encoder).Run(picture, 64, 64, &stream), FXENC_NO_DECODER);
  EXPECT_TRUE(stream.empty());
  FreeLibrary(encoder);
}

}  // namespace
