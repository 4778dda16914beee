// The kit's Windows routines: movable handles in global memory, and the host's placement of
// dialogs.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "platform/host/KernelSeams.h"
#include "platform/hostapi/DialogCentering.h"
#include "platform/hostapi/HandleEmulation.h"

namespace {

using ov::host::KernelSeams;

// Each test starts with the kernel seams installed and their limits reset, and notes the live
// block count so that it can check at its end that everything it took was given back.
class HandleEmulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The function-local static runs Install once for the whole test program; later tests reuse
    // its result, and the assertion stops any test whose install failed.
    static const bool seams = KernelSeams::Install(GetModuleHandleA(nullptr));
    ASSERT_TRUE(seams);
    KernelSeams::ResetLimits();
    baseline = KernelSeams::Meter().liveBlocks;
  }
  // Resetting again here keeps a cap set by one test out of the next, even when an assertion ended
  // the test early.
  void TearDown() override { KernelSeams::ResetLimits(); }
  std::int64_t baseline = 0;
};

TEST_F(HandleEmulationTest, HandlesAreZeroFilledAndKeepTheirBytesWhenTheyGrow) {
  HostHandle h = KitNewHandle(100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(KitGetHandleSize(h), 100);
  auto* data = static_cast<std::uint8_t*>(KitLockHandle(h, 1));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(*reinterpret_cast<void**>(h), data);  // shaped like the host's: the master record leads to the data
  for (int i = 0; i < 100; ++i) ASSERT_EQ(data[i], 0);
  std::memset(data, 0x7E, 100);
  KitUnlockHandle(h);

  // Growing from 100 to 5000 bytes: the first 100 must keep 0x7E, and the 4900 new ones must read
  // as zero.
  ASSERT_EQ(KitSetHandleSize(h, 5000), kHostNoError);
  EXPECT_EQ(KitGetHandleSize(h), 5000);
  data = static_cast<std::uint8_t*>(KitLockHandle(h, 0));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(data[i], 0x7E) << i;
  for (int i = 100; i < 5000; ++i) ASSERT_EQ(data[i], 0) << i;

  // Shrinking to 0 and growing again to 10 must give zeros, not the earlier 0x7E bytes.
  ASSERT_EQ(KitSetHandleSize(h, 0), kHostNoError);
  EXPECT_EQ(KitGetHandleSize(h), 0);
  ASSERT_EQ(KitSetHandleSize(h, 10), kHostNoError);
  data = static_cast<std::uint8_t*>(KitLockHandle(h, 0));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(data[i], 0) << i;  // nothing of the old bytes shows again
  KitDisposeHandle(h);
  // Disposing a null handle must be accepted and leave the meter unchanged.
  KitDisposeHandle(nullptr);
  EXPECT_EQ(KernelSeams::Meter().liveBlocks, baseline);
}

TEST_F(HandleEmulationTest, AHandleThatCannotGrowKeepsItsBytes) {
  HostHandle h = KitNewHandle(64);
  ASSERT_NE(h, nullptr);
  std::memset(KitLockHandle(h, 0), 0x33, 64);
  // The cap is 1000 bytes above what is live, so growing to 100000 cannot fit; the call must
  // report out of memory and leave the size at 64 and the bytes at 0x33.
  KernelSeams::Meter().cap = KernelSeams::Meter().liveBytes + 1000;
  EXPECT_EQ(KitSetHandleSize(h, 100000), kHostOutOfMemory);
  EXPECT_EQ(KitGetHandleSize(h), 64);
  const auto* data = static_cast<const std::uint8_t*>(KitLockHandle(h, 0));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(data[i], 0x33) << i;
  EXPECT_EQ(KitNewHandle(100000), nullptr);
  // Limits are lifted before the -1 calls, so they fail only by the parameter rule and not for
  // lack of memory.
  KernelSeams::ResetLimits();
  EXPECT_EQ(KitNewHandle(-1), nullptr);
  EXPECT_EQ(KitSetHandleSize(h, -1), kHostParameterError);
  KitDisposeHandle(h);
  EXPECT_EQ(KernelSeams::Meter().liveBlocks, baseline);  // a failed new leaves no master record behind
}

// Owner 900×660 at (40,30) and a 300×200 dialog: left = 40 + (900−300)/2 − shift = 340 − shift,
// and top = 30 + 460/3 = 30 + 153 = 183. The dialog is centred across and placed a third of the
// way down. The shift is a full caption-button width with a system menu, and two thirds of it with
// a caption alone.
TEST(DialogCentering, CentresOverTheOwnerShiftedByACaptionButton) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "OvCenteringTest";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 40, 30, 900, 660, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(owner, nullptr);
  struct Case {
    DWORD style;
    int shift;
  };
  const int button = GetSystemMetrics(SM_CXSIZE);
  const Case cases[] = {{WS_POPUP | WS_CAPTION | WS_SYSMENU, button}, {WS_POPUP | WS_CAPTION, button * 2 / 3}};
  for (const Case& c : cases) {
    HWND dialog = CreateWindowExA(0, wc.lpszClassName, "", c.style, 0, 0, 300, 200, owner, nullptr, wc.hInstance, nullptr);
    KitCenterDialog(dialog);
    RECT r;
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, 40 + (900 - 300) / 2 - c.shift) << c.style;
    EXPECT_EQ(r.top, 30 + (660 - 200) / 3) << c.style;
    DestroyWindow(dialog);
  }
  // Kept on the screen: an owner near the screen's corner.
  SetWindowPos(owner, nullptr, -500, -400, 600, 500, SWP_NOZORDER);
  // With the owner at (−500,−400) and 600×500, the same rule would give left −350 and top −300;
  // the dialog is expected at (0,0) instead.
  HWND dialog = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 300, 200, owner, nullptr, wc.hInstance, nullptr);
  KitCenterDialog(dialog);
  RECT r;
  GetWindowRect(dialog, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  DestroyWindow(dialog);
  DestroyWindow(owner);
}

}  // namespace
