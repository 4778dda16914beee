// The fixture of the FIF unit tests: the plug-in's set-up, with the recording fxdec32 loaded
// beside the test program and bound. Windows only.
#pragma once

#include <memory>

#include "plugin/format/entry/ModuleSetup.h"
#include "tests/plugin/format/FifTestFiles.h"
#include "tests/plugin/format/PluginUnitTest.h"
#include "tests/plugin/format/recording/RecordingFxdec32.h"

namespace ov::format {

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
