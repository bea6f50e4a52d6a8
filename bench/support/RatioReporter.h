#ifndef SHOALMARK_BENCH_SUPPORT_RATIOREPORTER_H
#define SHOALMARK_BENCH_SUPPORT_RATIOREPORTER_H

// The console report of a benchmark program that keeps each benchmark's real
// time (the median when repeated) and prints a figure against its baseline of
// the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
  std::map<std::string, double> times;

  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override
  {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        times[run.run_name.str()] = run.GetAdjustedRealTime();
        // Also under the name as registered, without "/min_time:..." or "/real_time".
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }

  // One line: the benchmark `fast` against the benchmark `baseline`, in the
  // benchmarks' unit; nothing when either did not run.
  void Ratio(const std::string& what, const std::string& fast, const std::string& baseline)
  {
    if (times.count(fast) && times.count(baseline))
      std::printf("%-46s %10.2f us   baseline %10.2f us   this/baseline %7.3f\n", what.c_str(),
                  times[fast], times[baseline], times[fast] / times[baseline]);
  }
};

#endif
