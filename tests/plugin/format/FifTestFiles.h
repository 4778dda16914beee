// What the FIF tests of the plug-in share: FIF streams of the sample images written by the
// compressor, fxdec32's own decode of a stream (the reference every road is compared with),
// and a fixture with the recording fxdec32 loaded beside the test program. Windows only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/format/entry/ModuleSetup.h"
#include "tests/plugin/format/PluginUnitTest.h"
#include "tests/plugin/format/recording/RecordingFxdec32.h"

namespace ov::format {

using FifBytes = std::vector<std::uint8_t>;

// A centred crop of a sample image, compressed; kept for the process.
const FifBytes& FifSample(const std::string& name, std::uint32_t width, std::uint32_t height);

// fxdec32's own decode of a whole stream at an output size (0: the stored size): R, G, B
// rows, or with a palette (768 bytes, updated with the decoder's own for chosen entries)
// one index a pixel. Empty on failure.
std::vector<std::uint8_t> ReferenceDecode(const FifBytes& stream, std::int32_t width, std::int32_t height,
                                          std::uint8_t* palette = nullptr, std::uint8_t flag = 0);

class FifUnitTest : public PluginUnitTest {
 protected:
  void SetUp() override {
    PluginUnitTest::SetUp();
    decoder = std::make_unique<ov::testing::RecordingDecoder>(PluginFolder() + kDecoderLibraryFile);
    ASSERT_TRUE(decoder->Bound()) << "the recording fxdec32 is not beside the test program";
    decoder->Reset();
  }
  void TearDown() override {
    decoder->Reset();
    decoder.reset();
    PluginUnitTest::TearDown();
  }
  std::unique_ptr<ov::testing::RecordingDecoder> decoder;
};

}  // namespace ov::format
