// Test fixture: one build of the format plug-in installed in a scratch folder of its own,
// beside ov2lib1 and a decoder library as a user installs it, loaded into the stand-in host;
// what the plug-in leaves behind is counted against the start.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/DialogRobot.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostServices.h"
#include "platform/host/KernelSeams.h"
#include "platform/host/PluginModule.h"
#include "tests/platform/host/support/HostTestSupport.h"

namespace ov::host {

// What an installation folder holds.
struct Installation {
  std::string name;       // of the scratch folder and of the screenshots
  std::string built;      // the plug-in as the build made it
  std::string fileName;   // the name it is installed under
  std::string decoder;    // the fxdec32 put beside it; empty: none
  bool resources = true;  // ov2lib1 beside it
};

class InstalledPlugin {
 protected:
  // Installs and loads the build; the counters start from here.
  void Install(const Installation& i) {
    folder = std::make_unique<ov::testing::ScratchFolder>(i.name);
    const std::wstring file(i.fileName.begin(), i.fileName.end());
    ASSERT_TRUE(folder->Put(ov::testing::HostPath(i.built), file));
    if (i.resources) {
      ASSERT_TRUE(folder->Put(ov::testing::HostPath(OV_OV2LIB1_DLL), L"ov2lib1.dll"));
    }
    if (!i.decoder.empty()) {
      ASSERT_TRUE(folder->Put(ov::testing::HostPath(i.decoder), L"fxdec32.dll"));
    }
    std::string error;
    ASSERT_TRUE(plugin.Load(folder->File(file), &error)) << error;
    robot.SaveScreenshots(ov::testing::ScreenshotFolder(), i.name);
    KernelSeams::ResetLimits();
    baseline = KernelSeams::Meter().liveBlocks;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const SeenDialog& d : robot.seen()) texts.push_back(d.Message());
    return texts;
  }
  std::int64_t OwnBlocks() const { return KernelSeams::Meter().liveBlocks - baseline; }
  // No state, own block, host buffer, handle or descriptor token left, and nothing freed twice.
  void ExpectNothingLeft(const std::string& what = "") {
    EXPECT_EQ(plugin.dataWord(), 0) << what;
    EXPECT_EQ(OwnBlocks(), 0) << what;
    const HostCounters c = services.Counters();
    EXPECT_EQ(c.liveBuffers, 0) << what;
    EXPECT_EQ(c.liveHandles, 0) << what;
    EXPECT_EQ(c.liveReadTokens + c.liveWriteTokens, 0) << what;
    EXPECT_EQ(c.misuses, 0) << what;
  }

  std::unique_ptr<ov::testing::ScratchFolder> folder;
  PluginModule plugin;
  HostServices services;
  DialogRobot robot;
  FormatHost host{plugin, services};
  std::int64_t baseline = 0;
};

}  // namespace ov::host
