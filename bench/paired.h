// Times two ways of doing one thing round by round inside a Google Benchmark
// loop: each round runs both, interleaved, the one that goes first
// alternating, so that both meet the same state of the disk and its caches;
// the ratio is taken within each round. Reports, as the benchmark's
// counters, the medians of both (milliseconds) and the smallest, median and
// largest ratio, and the target of the ratio when it has one.
#pragma once

#include "spread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace quorbin::bench {

template <typename Action> double Milliseconds(Action& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// `measure` names the row: "what, measured / yardstick". A target of 0 is none.
template <typename Measured, typename Yardstick>
void RunPaired(benchmark::State& state, const std::string& measure, double targetAtMost,
               Measured measured, Yardstick yardstick) {
    std::vector<double> measuredMs, yardstickMs, ratios;
    bool measuredFirst = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (measuredFirst) {
            a = Milliseconds(measured);
            b = Milliseconds(yardstick);
        } else {
            b = Milliseconds(yardstick);
            a = Milliseconds(measured);
        }
        measuredFirst = !measuredFirst;
        measuredMs.push_back(a);
        yardstickMs.push_back(b);
        ratios.push_back(a / b);
    }
    state.SetLabel(measure);
    state.counters["measured_ms"] = Median(measuredMs);
    state.counters["yardstick_ms"] = Median(yardstickMs);
    const TSpread ratio = SpreadOf(ratios);
    state.counters["ratio_min"] = ratio.Min;
    state.counters["ratio_median"] = ratio.Median;
    state.counters["ratio_max"] = ratio.Max;
    if (targetAtMost > 0)
        state.counters["target_at_most"] = targetAtMost;
}

} // namespace quorbin::bench
