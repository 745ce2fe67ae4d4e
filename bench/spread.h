// The spread of figures taken round by round: the smallest, the median and
// the largest, which every benchmark here prints instead of a single figure.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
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

// One row of the table that bench/run.sh prints, as tab-separated fields:
// the measure, the medians of the measured and of its yardstick (FORMAT
// takes the two), the ratio within each round as min / median / max, and
// the target of that ratio ("" for none). Round i of MEASURED pairs with
// round i of YARDSTICK.
inline void PrintTableRow(const std::string& measure, const std::vector<double>& measured,
                          const std::vector<double>& yardstick, const char* format,
                          const char* unit, const std::string& target) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measured.size() && i < yardstick.size(); ++i)
        ratios.push_back(measured[i] / yardstick[i]);
    char figures[128];
    std::snprintf(figures, sizeof figures, format, Median(measured), Median(yardstick));
    const TSpread ratio = SpreadOf(ratios);
    std::printf("%s\t%s %s\t%.2f / %.2f / %.2f\t%s\n", measure.c_str(), figures, unit, ratio.Min,
                ratio.Median, ratio.Max, target.empty() ? "" : ("at most " + target).c_str());
}

} // namespace quorbin::bench
