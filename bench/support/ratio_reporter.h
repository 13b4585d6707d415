// The benchmarks' way to print ratios: a console reporter that keeps each run's time per
// iteration, and a line "label  ours / theirs" once both runs have been seen.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace benchsupport {

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Prints nothing when either run is missing (filtered out or failed).
inline void PrintRatio(const RecordingReporter& r, const char* label, const char* ours, const char* theirs,
                       int labelWidth = 52) {
    const auto a = r.times.find(ours), b = r.times.find(theirs);
    if (a == r.times.end() || b == r.times.end() || b->second <= 0) return;
    std::printf("%-*s %7.3f\n", labelWidth, label, a->second / b->second);
}

}  // namespace benchsupport
