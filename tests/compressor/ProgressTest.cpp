/*
 * Tests progress reporting through a compressor handle. The fixture opens a compressor, fetches
 * its context and installs Record, which logs each (handle, percent) pair and answers with
 * g_answer. Tests bracket reports between BeginRunProgress and EndRunProgress and set
 * progress.percent directly. They check throttling by a countdown, clamping and truncation of
 * percentages, cancellation, the case with no callback, and how a run's first report follows from
 * where the previous run ended.
 */
#include <gtest/gtest.h>

#include <vector>

#include "compressor/Fxenc32.h"
#include "compressor/interface/CompressorContext.h"
#include "compressor/interface/ProgressReporter.h"

namespace ov::fxenc {
namespace {

// Shared between the plain callback and the tests; SetUp clears both so each test starts with no
// reports and a callback that never cancels.
std::vector<std::pair<std::int32_t, std::int32_t>> g_reports;
std::int16_t g_answer = 0;

std::int16_t FXENC_CALL Record(std::int32_t handle, std::int32_t percent) {
  g_reports.push_back({handle, percent});
  return g_answer;
}

struct ProgressFixture : ::testing::Test {
  std::int32_t handle = 0;
  CompressorContext* context = nullptr;
  void SetUp() override {
    g_reports.clear();
    g_answer = 0;
    ASSERT_EQ(OpenCompressor(&handle, 0, 0, nullptr), 0);
    ASSERT_EQ(FindContext(handle, HandleUse::kQuery, &context), 0);
    ASSERT_EQ(SetCompressCallback(handle, Record), 0);
  }
  // Each test gets its own compressor, so no progress state carries from one test to the next.
  void TearDown() override { CloseCompressor(handle); }
};

TEST_F(ProgressFixture, ACountdownReportsOnItsFirstCallThenOncePerPeriod) {
  BeginRunProgress(*context);
  context->progress.percent = 40.0f;
  std::uint32_t countdown = 0;
  std::vector<int> reportedAt;
  for (int call = 1; call <= 40; ++call) {
    const std::size_t before = g_reports.size();
    ASSERT_EQ(ReportProgress(*context, &countdown), 0);
    if (g_reports.size() != before) reportedAt.push_back(call);
  }
  // A countdown starting at 0 reports on the first call, then every 16th call with the default
  // period: calls 1, 17 and 33.
  EXPECT_EQ(reportedAt, std::vector<int>({1, 17, 33}));
  context->progress.period = kPackerPeriod;
  countdown = 0;
  g_reports.clear();
  for (int call = 1; call <= 5000; ++call) ReportProgress(*context, &countdown);
  // Over 5000 calls the packer period allows the first report and exactly one more.
  EXPECT_EQ(g_reports.size(), 2u);
  EndRunProgress(*context);
}

TEST_F(ProgressFixture, PercentagesAreClampedAndTruncatedAndACancelIsMinusTwo) {
  BeginRunProgress(*context);
  for (float percent : {0.0f, 0.5f, 1.0f, 57.9f, 99.99f, 100.0f, 250.0f}) {
    context->progress.percent = percent;
    EXPECT_EQ(ReportProgress(*context), 0);
  }
  std::vector<std::int32_t> seen;
  for (auto [handle, percent] : g_reports) {
    EXPECT_EQ(handle, this->handle);
    seen.push_back(percent);
  }
  // The mapping is 0, 0.5 and 1 to 1 (the floor), 57.9 to 57 and 99.99 to 99 (truncated), and 100
  // and 250 to 100.
  EXPECT_EQ(seen, std::vector<std::int32_t>({1, 1, 1, 57, 99, 100, 100}));
  g_answer = -1;  // any non-zero answer cancels
  EXPECT_EQ(ReportProgress(*context), -2);
  context->progress.percent = 0.0f;
  EndRunProgress(*context);
}

TEST_F(ProgressFixture, WithoutAProgressFunctionNothingIsCalled) {
  // With the callback removed, BeginRunProgress leaves reporting disabled and neither form of
  // ReportProgress calls anything.
  ASSERT_EQ(SetCompressCallback(handle, nullptr), 0);
  BeginRunProgress(*context);
  EXPECT_FALSE(context->progress.enabled);
  std::uint32_t countdown = 0;
  EXPECT_EQ(ReportProgress(*context, &countdown), 0);
  EXPECT_EQ(ReportProgress(*context), 0);
  EXPECT_TRUE(g_reports.empty());
  EndRunProgress(*context);
}

TEST_F(ProgressFixture, TheFirstReportOfARunCarriesWhereThePreviousRunEnded) {
  // A run that ends without progress: the next first report is 1 after clamping.
  BeginRunProgress(*context);
  context->progress.percent = 0.0f;
  EndRunProgress(*context);

  // 64 rows of 192 bytes, one per byte of 64 three-byte pixels.
  std::uint8_t pixels[192 * 64] = {};
  ASSERT_EQ(SetImageResolution(handle, 64, 64, 0, 0, 117, 0), 0);
  ASSERT_EQ(SetInputFormat(handle, 3, 2, 1, 4, 0), 0);
  ASSERT_EQ(SetImageBuffer(handle, pixels, 192), 0);
  std::uint32_t size = 0;
  // The result is not checked; only the reports made during the run matter here.
  CompressToBuffer(handle, 50, pixels, &size);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(g_reports.front().second, 1);

  // A finished run ends at 100, and so does the next run's first report.
  BeginRunProgress(*context);
  context->progress.percent = 100.0f;
  EndRunProgress(*context);
  g_reports.clear();
  CompressToBuffer(handle, 50, pixels, &size);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(g_reports.front().second, 100);

  BeginRunProgress(*context);
  context->progress.percent = 0.0f;
  EndRunProgress(*context);
}

}  // namespace
}  // namespace ov::fxenc
