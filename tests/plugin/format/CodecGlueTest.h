// What the tests of the decoder and encoder wrappers share: each wrapper handed a closed
// handle shows the codec's problem once and throws it with its own line, and opening fails
// as the codec's lack of memory once every context the codec keeps is taken.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {

inline const std::string kCodecProblem = "Orvanta Message:\n\nFailed because of a problem with the image encoder/decoder.";

struct WrapperCase {
  const char* name;
  std::function<void()> call;
  std::int32_t line;  // the line the wrapper throws with
};

class CodecGlueTest : public PluginUnitTest {
 protected:
  // Each case on a closed handle: -18001 from unit VXLGGlue with the case's line, shown once.
  void ExpectEachReportsOnce(const std::vector<WrapperCase>& cases) {
    for (const WrapperCase& c : cases) {
      robot.Clear();
      const Thrown t = Failure(c.call);
      EXPECT_EQ(t.code, -18001) << c.name;
      EXPECT_EQ(t.unit, "VXLGGlue") << c.name;
      EXPECT_EQ(t.line, c.line) << c.name;
      EXPECT_EQ(Messages(), std::vector<std::string>{kCodecProblem + " (-18001)"}) << c.name;
    }
  }

  // What the opening wrapper throws while the codec holds every context it keeps alive at
  // once (opened through open, closed again through close afterwards).
  template <class Open, class Close>
  static Thrown FailureWithEveryContextOpen(Open open, Close close, const std::function<void()>& wrapper) {
    std::vector<std::int32_t> opened;
    std::int32_t handle = 0;
    while (opened.size() < 4096 && open(&handle) == 0) opened.push_back(handle);
    const Thrown t = Failure(wrapper);
    for (std::int32_t h : opened) close(h);
    return t;
  }
};

}  // namespace ov::format
