#include "layout.h"

#include <algorithm>
#include <utility>

namespace quorbin {

namespace {

// Room for the caption above the first radio entry and the frame below the last.
constexpr int kRadioTopMargin = 14;
constexpr int kRadioBottomMargin = 4;
constexpr int kRadioSideMargin = 8;

// Where a child goes among its siblings: a tab stop by its order; a control
// without one just before the next tab stop listed after it in the table
// (the tables list a container before its contents), or after them all.
int SortKey(std::span<const TControlLayout> controls, const std::vector<int>& siblings,
            std::size_t index) {
    const int afterAll = 2 * static_cast<int>(controls.size()) + 2;
    for (std::size_t next = index; next < siblings.size(); ++next) {
        const int tab = controls[siblings[next]].TabOrder;
        if (tab != kNoTabStop)
            return next == index ? 2 * tab + 1 : 2 * tab;
    }
    return afterAll;
}

void AppendChildren(std::span<const TControlLayout> controls, int parent, std::vector<int>& order) {
    std::vector<int> siblings;
    for (int row = 0; row < static_cast<int>(controls.size()); ++row)
        if (controls[row].Parent == parent)
            siblings.push_back(row);
    std::vector<std::pair<int, int>> keyed; // sort key, row
    for (std::size_t i = 0; i < siblings.size(); ++i)
        keyed.emplace_back(SortKey(controls, siblings, i), siblings[i]);
    // std::stable_sort, not std::ranges: the page's libc++ lacks the latter.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& one, const auto& other) { return one.first < other.first; });
    for (const auto& [key, row] : keyed) {
        order.push_back(row);
        AppendChildren(controls, row, order);
    }
}

} // namespace

std::vector<int> CreationOrder(std::span<const TControlLayout> controls) {
    std::vector<int> order;
    AppendChildren(controls, kInWindow, order);
    return order;
}

TRect PlaceInWindow(std::span<const TControlLayout> controls, int row) {
    TRect place = controls[row].Place;
    for (int parent = controls[row].Parent; parent != kInWindow; parent = controls[parent].Parent) {
        place.Left += controls[parent].Place.Left;
        place.Top += controls[parent].Place.Top;
    }
    return place;
}

std::vector<TRect> RadioEntryPlaces(TSize group, int count) {
    std::vector<TRect> places;
    if (count <= 0)
        return places;
    const int rowHeight = (group.Height - kRadioTopMargin - kRadioBottomMargin) / count;
    for (int i = 0; i < count; ++i)
        places.push_back({kRadioSideMargin, kRadioTopMargin + i * rowHeight,
                          group.Width - 2 * kRadioSideMargin, rowHeight});
    return places;
}

} // namespace quorbin
