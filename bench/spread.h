// The spread of figures taken round by round: the smallest, the median and
// the largest, which every benchmark here prints instead of a single figure.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quorbin::bench {

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TSpread {
    double Min, Median, Max;
};

inline TSpread SpreadOf(const std::vector<double>& values) {
    return {*std::min_element(values.begin(), values.end()), Median(values),
            *std::max_element(values.begin(), values.end())};
}

// One line: what was measured, in a column `width` wide, then the spread.
inline void PrintSpreadRow(const char* what, int width, const TSpread& spread, const char* unit) {
    std::printf("%-*s %9.3f %9.3f %9.3f %s\n", width, what, spread.Min, spread.Median, spread.Max,
                unit);
}

} // namespace quorbin::bench
