// The controls of one window, made once from its table as children of the
// window itself (group boxes and panels only frame the controls inside
// them), in the order the Tab key visits them. Places and fonts follow the
// window's resolution.
#pragma once

#include "control_ids.h"
#include "dpi.h"
#include "layout.h"

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorbin {

class TWindowControls {
public:
    // `radioEntries`: how many entries each radio group can show at most;
    // they are made once and hidden while unused.
    TWindowControls(HWND window, const TWindowLayout& layout, int radioEntries = 0);
    ~TWindowControls();
    TWindowControls(const TWindowControls&) = delete;
    TWindowControls& operator=(const TWindowControls&) = delete;

    HWND operator[](int row) const { return controls_.at(static_cast<std::size_t>(row)); }
    int ControlId(int row) const { return ControlIdOfRow(row); }
    // The row of a control id, or -1.
    int RowOfId(int id) const;
    // The row of a control's window (the edit of a spin edit counts as the
    // spin edit, an entry of a radio group as the group), or -1.
    int RowOfWindow(HWND control) const;

    // The up-down buttons of a spin edit.
    HWND UpDownOf(int row) const;
    const std::vector<HWND>& RadioEntries() const { return radioEntries_; }
    // The entry of the radio group that a control id belongs to, or -1.
    int RadioEntryOfId(int id) const;

    // Shows `count` entries with these texts, the rest hidden, `selected`
    // checked (-1: none); the Tab key stops at the checked one.
    void ShowRadioEntries(const std::vector<std::wstring>& texts, int selected);

    // Moves every control and sets its font for the resolution.
    void Place(TScale scale);

    // Paints an owner-drawn control (panel or picture); false when the
    // control is none of ours.
    bool DrawItem(const DRAWITEMSTRUCT& item) const;

    TSize ClientSize() const;

private:
    void Make(int row);
    HFONT FontFor(const TFontSpec& spec);

    HWND window_;
    const TWindowLayout& layout_;
    std::vector<HWND> controls_;
    std::map<int, HWND> upDowns_; // by row of the spin edit
    int radioGroupRow_ = -1;
    std::vector<HWND> radioEntries_; // of the one radio group a window may have
    int radioEntriesShown_ = 0;
    HWND toolTips_ = nullptr;
    TScale scale_;
    std::vector<std::pair<TFontSpec, HFONT>> fonts_; // for the current scale
    std::vector<HICON> glyphs_;
};

} // namespace quorbin
