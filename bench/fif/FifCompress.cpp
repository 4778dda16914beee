/*
 * Compresses one picture through the compressor's handle calls. The order is: open, set the input
 * layout, speed, stream format and size, allocate the reported worst-case size, point at the
 * caller's pixels, compress, then close. Only the compress call is timed, on this thread's CPU
 * clock, so setup and teardown stay out of the seconds.
 */
#include "bench/fif/FifCompress.h"

#include <cstdio>
#include <ctime>

#include "compressor/Fxenc32.h"

namespace ov::bench {

namespace {

// The compressing thread's processor time so far, in seconds.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

}  // namespace

std::vector<std::uint8_t> CompressFif(const std::string& name, const std::vector<std::uint8_t>& bgr, std::uint32_t width,
                                      std::uint32_t height, bool gray, std::int32_t speed, std::int32_t quality,
                                      double* seconds) {
  std::int32_t h = 0;
  std::uint32_t bound = 0, size = 0;
  OpenCompressor(&h, 0, 0, nullptr);
  SetInputFormat(h, 3, 2, 1, 4, 0);
  SetCompressionSpeed(h, speed);
  SetFIFFormat(h, gray ? 1 : 0);
  SetImageResolution(h, width, height, 0, 0, 117, 0);
  GetMaxFIFSize(h, &bound);
  std::vector<std::uint8_t> out(bound);
  SetImageBuffer(h, bgr.data(), 3 * width);
  const double start = ThreadCpuSeconds();
  const std::int32_t status = CompressToBuffer(h, quality, out.data(), &size);
  if (seconds) *seconds = ThreadCpuSeconds() - start;
  // Closing before the status check releases the handle when compression fails too.
  CloseCompressor(h);
  if (status != 0) {
    std::fprintf(stderr, "%s: status %d\n", name.c_str(), status);
    return {};
  }
  // Trims the worst-case buffer down to the bytes actually written.
  out.resize(size);
  return out;
}

}  // namespace ov::bench
