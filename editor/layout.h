// The words the window tables are written in: places and sizes in pixels at
// 96 dots per inch, fonts, and one row per control. Both faces build their
// windows from these tables and scale them with the screen.
#pragma once

#include <span>
#include <vector>

namespace quorbin {

struct TRect {
    int Left, Top, Width, Height;
    bool operator==(const TRect&) const = default;
};

struct TSize {
    int Width, Height;
    bool operator==(const TSize&) const = default;
};

enum class TControlKind { GroupBox, CheckBox, SpinEdit, Label, RadioGroup, Panel, BitBtn, Image };

// The glyph of a bitmap button, and with it its part in the dialog keys: an
// OK button is its window's default button (Enter), a Cancel button its
// cancel button (Esc).
enum class TBitBtnKind { None, OK, Cancel, Retry };

// The pictures of the program's own drawing that an image control shows.
enum class TPicture { None, ProgramIcon, AboutPicture };

struct TFontSpec {
    const char* Family;
    int PixelHeight; // character height
    bool Bold = false;
    bool Underline = false;
    bool operator==(const TFontSpec&) const = default;
};

inline constexpr const char* kClassicFamily = "MS Sans Serif";
inline constexpr const char* kSystemFamily = "System";
// 8 points at 96 dots per inch.
inline constexpr TFontSpec kClassicFont{kClassicFamily, 11};

inline constexpr int kInWindow = -1; // parent of a control placed on the window itself
inline constexpr int kNoTabStop = -1;

struct TControlLayout {
    int Parent; // row of the parent control, or kInWindow
    const char* Name;
    TControlKind Kind;
    TRect Place; // within the parent's client area
    const char* Caption;
    int TabOrder = kNoTabStop; // counted within the parent
    const char* ToolTip = nullptr;
    TBitBtnKind Glyph = TBitBtnKind::None;
    const TFontSpec* Font = nullptr; // nullptr: the window's font
    bool WordWrap = false;
    bool Centred = false;
    bool Black = false; // drawn black whatever the colour scheme
    TPicture Picture = TPicture::None;
};

enum class TFrameKind {
    Sizeable, // resizable, title bar with system menu and close box
    Dialog,   // fixed size, no title-bar buttons
};

struct TWindowLayout {
    const char* Name;
    const char* Caption;
    TFrameKind Frame;
    TSize Size; // outer size, or client size where ClientSizeGiven
    bool ClientSizeGiven;
    bool HasMenu;
    bool Centred;  // on the screen's work area when shown
    int Left, Top; // screen position where not centred
    TFontSpec Font;
    std::span<const TControlLayout> Controls;
};

// Rows of `controls` in the order the Tab key visits them: the controls on
// the window by tab order, each container followed by its own controls by
// their tab order, nested containers likewise. Controls without a tab stop
// (group boxes, labels) come right before the next control that has one
// under the same parent, so that containers precede their contents.
std::vector<int> CreationOrder(std::span<const TControlLayout> controls);

// The place of a row within the window's client area: its place plus the
// places of every parent.
TRect PlaceInWindow(std::span<const TControlLayout> controls, int row);

// Where the entries of a one-column radio group sit within it: they share
// its height evenly under the caption.
std::vector<TRect> RadioEntryPlaces(TSize group, int count);

} // namespace quorbin
