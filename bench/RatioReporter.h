// Console reporter for the benchmark programs: after the usual table it prints each
// benchmark's time as a ratio to its group's peer, measured in the same run. A group is
// the name up to the first '/'; the peer is the member named "<group>/<peer>". Colour codes
// only when the output is a terminal (a reporter made by hand does not read
// --benchmark_color, and the library's own "auto" looks at TERM alone).
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ov::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::string peer)
      : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular), peer_(std::move(peer)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      std::string name = run.benchmark_name();
      const std::string suffix = "/real_time";
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
      order_.push_back(name);
      seconds_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-56s %12s\n", ("time relative to " + peer_).c_str(), "ratio");
    for (const std::string& name : order_) {
      const std::string group = name.substr(0, name.find('/'));
      const auto peer = seconds_.find(group + "/" + peer_);
      if (peer == seconds_.end() || name == peer->first) continue;
      std::printf("%-56s %11.2fx\n", name.c_str(), seconds_[name] / peer->second);
    }
    std::fflush(stdout);
  }

 private:
  std::string peer_;
  std::vector<std::string> order_;
  std::map<std::string, double> seconds_;
};

// main() of a benchmark program whose groups compare against `peer`.
inline int RunWithRatios(int argc, char** argv, const char* peer) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(peer);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace ov::bench
