// The set-up the Windows unit tests of the plug-in share: a stand-in host's record as the
// current record, ov2lib1 and fxdec32 loaded from beside the test program, the program's own
// global memory and clock behind the host's kernel seams, and a robot for the dialogs.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/DialogRobot.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostServices.h"
#include "platform/host/KernelSeams.h"
#include "plugin/format/entry/ModuleSetup.h"
#include "plugin/format/entry/PluginGlobals.h"
#include "plugin/format/failure/CException.h"
#include "tests/platform/host/support/HostTestSupport.h"

namespace ov::format {

// What a step that must fail threw: its code, unit and line (all empty when it did not).
struct Thrown {
  std::int16_t code = 0;
  std::string unit;
  std::int32_t line = 0;
};
inline Thrown Failure(const std::function<void()>& step) {
  try {
    step();
  } catch (const CException& e) {
    return {e.Code(), e.GetFile(), e.GetLine()};
  }
  return {};
}

class PluginUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool seams = host::KernelSeams::Install(GetModuleHandleA(nullptr));
    ASSERT_TRUE(seams);
    host::KernelSeams::ResetLimits();
    host::KernelSeams::ClearClock();
    record = host::NewFormatRecord(services, &spec);
    SetCurrentRecord(kFormatReadStart, &record);
    LoadSupportLibraries();
    FindOwnModule();
    robot.SaveScreenshots(ov::testing::ScreenshotFolder(),
                          std::string("format-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    baselineBlocks = host::KernelSeams::Meter().liveBlocks;
  }
  void TearDown() override {
    SetCurrentRecord(kFormatReadStart, nullptr);
    host::KernelSeams::ResetLimits();
    host::KernelSeams::ClearClock();
  }
  // Own global blocks alive now beyond those of the set-up.
  std::int64_t OwnBlocks() const { return host::KernelSeams::Meter().liveBlocks - baselineBlocks; }
  // The texts of the dialogs the robot answered, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const host::SeenDialog& d : robot.seen()) texts.push_back(d.Message());
    return texts;
  }

  host::HostServices services;
  HostFileSpec spec{};
  HostFormatRecord record{};
  host::DialogRobot robot;
  std::int64_t baselineBlocks = 0;
};

}  // namespace ov::format
