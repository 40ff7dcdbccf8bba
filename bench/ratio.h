/* SPDX-License-Identifier: MIT */
// A console reporter that also keeps each benchmark's time per item, so a
// benchmark program can print ratios between cases measured in the same run
// (and whether each meets its target). With repetitions
// (--benchmark_repetitions=N) each repetition's pair gives a ratio: the
// median is held to the target, and every one to `max_target` when set.
#ifndef KV_BENCH_RATIO_H
#define KV_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kvbench {

struct Ratio {
    std::string numerator;   // benchmark name, as reported
    std::string denominator;
    double target;           // numerator/denominator must not exceed it (the median of repetitions)
    const char *meaning;
    double max_target = 0;   // with repetitions: no single ratio above it (0: not checked)
};

// Which time a ratio divides: wall-clock time, or CPU time (the benchmark
// thread's, or the process's for benchmarks that call
// MeasureProcessCPUTime()), which a machine busy with other work disturbs
// far less.
enum class Clock { real, cpu };

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(Clock clock = Clock::real) : clock_(clock) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Single runs, and the medians of repeated ones ("..._median").
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && run.aggregate_name != "median"))
                continue;
            double items = 1;
            auto it = run.counters.find("items");
            if (it != run.counters.end() && it->second.value > 0)
                items = it->second.value;
            double time = clock_ == Clock::cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            ns_per_item[run.benchmark_name()].push_back(time / items);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints each ratio; returns the number that missed their target.
    int print(const std::vector<Ratio> &ratios) const
    {
        int missed = 0;
        std::printf("\n%-60s %10s %8s\n", clock_ == Clock::cpu ? "ratio (CPU time per item)" : "ratio (time per item)",
                    "measured", "target");
        for (const Ratio &r : ratios) {
            auto a = ns_per_item.find(r.numerator), b = ns_per_item.find(r.denominator);
            if (a == ns_per_item.end() || b == ns_per_item.end())
                continue;
            std::vector<double> values;
            for (std::size_t i = 0; i < std::min(a->second.size(), b->second.size()); ++i)
                if (b->second[i] > 0)
                    values.push_back(a->second[i] / b->second[i]);
            if (values.empty())
                continue;
            std::sort(values.begin(), values.end());
            double median = values.size() % 2 ? values[values.size() / 2]
                                              : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
            double highest = values.back();
            bool ok = median <= r.target && (r.max_target <= 0 || highest <= r.max_target);
            missed += ok ? 0 : 1;
            if (values.size() == 1)
                std::printf("%-60s %10.3f %8.3f %s\n", r.meaning, median, r.target, ok ? "ok" : "MISSED");
            else if (r.max_target > 0)
                std::printf("%-60s %10.3f %8.3f %s (median of %zu; highest %.3f, allowed %.3f)\n", r.meaning, median,
                            r.target, ok ? "ok" : "MISSED", values.size(), highest, r.max_target);
            else
                std::printf("%-60s %10.3f %8.3f %s (median of %zu; highest %.3f)\n", r.meaning, median, r.target,
                            ok ? "ok" : "MISSED", values.size(), highest);
        }
        return missed;
    }

private:
    Clock clock_;
    std::map<std::string, std::vector<double>> ns_per_item;
};

// main() for a benchmark program with ratios to report.
inline int run_with_ratios(int argc, char **argv, const std::vector<Ratio> &ratios)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print(ratios);
    benchmark::Shutdown();
    return 0;
}

} // namespace kvbench

#endif
