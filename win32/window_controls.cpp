#include "window_controls.h"

#include "drawings.h"
#include "painter.h"
#include "spin_edit_rules.h"
#include "win32_text.h"
#include "window_frame.h"

#include <commctrl.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quorbin {

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
// Every control the Tab key stops at starts a group of its own, except the
// entries of a radio group after the first: the arrow keys move within one.
constexpr DWORD kTabStop = WS_TABSTOP | WS_GROUP;

wchar_t DecimalSeparator() {
    wchar_t separator[4] = L".";
    ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4);
    return separator[0];
}

// Refuses the typed characters a spin edit does not take, with a beep.
LRESULT CALLBACK SpinEditKeys(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                              UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    if (message == WM_CHAR && !IsSpinEditChar(static_cast<char32_t>(wParam), DecimalSeparator())) {
        ::MessageBeep(MB_OK);
        return 0;
    }
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

// Whether the face itself is installed, not a substitute standing in for it.
bool HasFamily(const std::wstring& family) {
    HFONT font = ::CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH, family.c_str());
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(screen, font);
    wchar_t face[LF_FACESIZE] = L"";
    ::GetTextFaceW(screen, LF_FACESIZE, face);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(font);
    return ::lstrcmpiW(face, family.c_str()) == 0;
}

// The classic face, or where it is missing (under Wine, say) a narrow face
// one pixel smaller, so that every caption still fits the place laid out
// for the classic one.
std::pair<std::wstring, int> FaceAndHeight(const TFontSpec& spec) {
    const std::wstring family = Widen(spec.Family);
    if (HasFamily(family))
        return {family, spec.PixelHeight};
    for (const wchar_t* standIn :
         {L"DejaVu Sans Condensed", L"Liberation Sans Narrow", L"Arial Narrow"})
        if (HasFamily(standIn))
            return {standIn, spec.PixelHeight - 1};
    return {family, spec.PixelHeight};
}

// The width of a control's own text in `font`.
int TextWidth(HWND control, HFONT font) {
    const int length = ::GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(control, text.data(), length + 1);
    HDC context = ::GetDC(control);
    HGDIOBJ old = ::SelectObject(context, font);
    SIZE extent{};
    ::GetTextExtentPoint32W(context, text.c_str(), length, &extent);
    ::SelectObject(context, old);
    ::ReleaseDC(control, context);
    return extent.cx;
}

// A one-line label takes the width of its text where that is more than its
// place, as a classic label sizes itself: a stand-in face a little wider
// than the classic one must not cut its caption.
bool SizesToText(const TControlLayout& control) {
    return control.Kind == TControlKind::Label && !control.WordWrap && !control.Centred;
}

HWND MakeChild(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style,
               DWORD exStyle, int id) {
    HWND control = ::CreateWindowExW(exStyle, className, text.c_str(), kChild | style, 0, 0, 0, 0,
                                     parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                     ::GetModuleHandleW(nullptr), nullptr);
    if (!control)
        throw std::runtime_error("a control of the window could not be made");
    return control;
}

// A control's place within its parent's client area.
RECT PlaceOf(HWND control) {
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Puts the up-down buttons at the right end of the edit, the two together as
// wide as the spin edit's place (which ends at `right`). The buttons shrink
// their buddy by their own width but overlap its border, which would leave
// the pair that much short of the place.
void FitUpDownInto(HWND upDown, HWND edit, int right) {
    ::SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    const RECT buttons = PlaceOf(upDown);
    const int shortfall = right - buttons.right;
    if (shortfall == 0)
        return;
    const RECT box = PlaceOf(edit);
    ::SetWindowPos(edit, nullptr, 0, 0, box.right - box.left + shortfall, box.bottom - box.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(upDown, nullptr, buttons.left + shortfall, buttons.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool IsContainer(TControlKind kind) {
    return kind == TControlKind::GroupBox || kind == TControlKind::Panel ||
           kind == TControlKind::RadioGroup;
}

} // namespace

TWindowControls::TWindowControls(HWND window, const TWindowLayout& layout, int radioEntries)
    : window_(window), layout_(layout), controls_(layout.Controls.size(), nullptr) {
    toolTips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    for (int row : CreationOrder(layout.Controls)) {
        Make(row);
        if (layout.Controls[static_cast<std::size_t>(row)].Kind == TControlKind::RadioGroup) {
            radioGroupRow_ = row;
            for (int i = 0; i < radioEntries; ++i) {
                const DWORD style = BS_AUTORADIOBUTTON | (i == 0 ? kTabStop : 0);
                radioEntries_.push_back(
                    MakeChild(window, L"BUTTON", L"", style, 0, RadioEntryId(i)));
                ::ShowWindow(radioEntries_.back(), SW_HIDE);
            }
        }
    }
    // The frames go under the controls they hold; they take no part in the
    // order of the Tab key, which follows the others.
    for (std::size_t row = 0; row < controls_.size(); ++row)
        if (IsContainer(layout.Controls[row].Kind))
            ::SetWindowPos(controls_[row], HWND_BOTTOM, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TWindowControls::~TWindowControls() {
    // The controls go with their window; fonts and icons are ours.
    for (const auto& [spec, font] : fonts_)
        ::DeleteObject(font);
    for (HICON glyph : glyphs_)
        ::DestroyIcon(glyph);
}

void TWindowControls::Make(int row) {
    const TControlLayout& control = layout_.Controls[static_cast<std::size_t>(row)];
    const std::wstring caption = Widen(control.Caption);
    const int id = ControlId(row);
    HWND made = nullptr;
    switch (control.Kind) {
    case TControlKind::GroupBox:
    case TControlKind::RadioGroup:
        made = MakeChild(window_, L"BUTTON", caption, BS_GROUPBOX, 0, id);
        break;
    case TControlKind::CheckBox:
        made = MakeChild(window_, L"BUTTON", caption, BS_AUTOCHECKBOX | kTabStop, 0, id);
        break;
    case TControlKind::SpinEdit: {
        made =
            MakeChild(window_, L"EDIT", caption, ES_AUTOHSCROLL | kTabStop, WS_EX_CLIENTEDGE, id);
        ::SetWindowSubclass(made, SpinEditKeys, 0, 0);
        // Without a buddy integer: the text is the spin edit's value, and
        // each press only asks for a step (UDN_DELTAPOS).
        HWND upDown = MakeChild(window_, UPDOWN_CLASSW, L"",
                                UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0);
        constexpr int kLargest = std::numeric_limits<int>::max();
        ::SendMessageW(upDown, UDM_SETRANGE32, static_cast<WPARAM>(-kLargest), kLargest);
        upDowns_[row] = upDown;
        break;
    }
    case TControlKind::Label: {
        const DWORD wrap = control.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
        // SS_NOTIFY: the label gets the mouse, for the hints.
        made = MakeChild(window_, L"STATIC", caption,
                         (control.Centred ? SS_CENTER : wrap) | SS_NOPREFIX | SS_NOTIFY, 0, id);
        break;
    }
    case TControlKind::Panel:
    case TControlKind::Image:
        made = MakeChild(window_, L"STATIC", caption, SS_OWNERDRAW, 0, id);
        break;
    case TControlKind::BitBtn: {
        const DWORD kind = control.Glyph == TBitBtnKind::OK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        made = MakeChild(window_, L"BUTTON", caption, kind | kTabStop, 0, id);
        if (control.ToolTip && toolTips_) {
            std::wstring tip = Widen(control.ToolTip);
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = window_;
            tool.uId = reinterpret_cast<UINT_PTR>(made);
            tool.lpszText = tip.data(); // copied by the tooltip control
            ::SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
        break;
    }
    }
    controls_[static_cast<std::size_t>(row)] = made;
}

int TWindowControls::RowOfId(int id) const {
    const int row = id - kFirstControlId;
    return row >= 0 && row < static_cast<int>(controls_.size()) ? row : -1;
}

int TWindowControls::RowOfWindow(HWND control) const {
    for (std::size_t row = 0; row < controls_.size(); ++row)
        if (controls_[row] == control)
            return static_cast<int>(row);
    for (const auto& [row, upDown] : upDowns_)
        if (upDown == control)
            return row;
    if (std::ranges::find(radioEntries_, control) != radioEntries_.end())
        return radioGroupRow_;
    return -1;
}

HWND TWindowControls::UpDownOf(int row) const {
    return upDowns_.at(row);
}

int TWindowControls::RadioEntryOfId(int id) const {
    const int entry = id - kFirstRadioEntryId;
    return entry >= 0 && entry < static_cast<int>(radioEntries_.size()) ? entry : -1;
}

void TWindowControls::ShowRadioEntries(const std::vector<std::wstring>& texts, int selected) {
    if (texts.size() > radioEntries_.size())
        throw std::logic_error("more radio entries than were made");
    radioEntriesShown_ = static_cast<int>(texts.size());
    const int tabStop = selected >= 0 ? selected : 0;
    for (std::size_t i = 0; i < radioEntries_.size(); ++i) {
        HWND entry = radioEntries_[i];
        const bool shown = i < texts.size();
        if (shown)
            ::SetWindowTextW(entry, texts[i].c_str());
        ::SendMessageW(entry, BM_SETCHECK,
                       static_cast<int>(i) == selected ? BST_CHECKED : BST_UNCHECKED, 0);
        LONG_PTR style = ::GetWindowLongPtrW(entry, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_TABSTOP);
        if (static_cast<int>(i) == tabStop)
            style |= WS_TABSTOP;
        ::SetWindowLongPtrW(entry, GWL_STYLE, style);
        ::ShowWindow(entry, shown ? SW_SHOWNA : SW_HIDE);
    }
    Place(scale_);
}

HFONT TWindowControls::FontFor(const TFontSpec& spec) {
    for (const auto& [known, font] : fonts_)
        if (known == spec)
            return font;
    const auto [face, height] = FaceAndHeight(spec);
    HFONT font =
        ::CreateFontW(-scale_(height), 0, 0, 0, spec.Bold ? FW_BOLD : FW_NORMAL, FALSE,
                      spec.Underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
    fonts_.emplace_back(spec, font);
    return font;
}

void TWindowControls::Place(TScale scale) {
    if (scale.Dpi != scale_.Dpi) {
        for (const auto& [spec, font] : fonts_)
            ::DeleteObject(font);
        fonts_.clear();
    }
    scale_ = scale;
    auto move = [&](HWND control, const TRect& place) {
        ::MoveWindow(control, scale(place.Left), scale(place.Top), scale(place.Width),
                     scale(place.Height), TRUE);
    };
    for (std::size_t row = 0; row < controls_.size(); ++row) {
        const TControlLayout& control = layout_.Controls[row];
        const TRect place = PlaceInWindow(layout_.Controls, static_cast<int>(row));
        move(controls_[row], place);
        HFONT font = FontFor(control.Font ? *control.Font : layout_.Font);
        ::SendMessageW(controls_[row], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (SizesToText(control)) {
            const int width = TextWidth(controls_[row], font);
            if (width > scale(place.Width))
                ::SetWindowPos(controls_[row], nullptr, 0, 0, width, scale(place.Height),
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (auto upDown = upDowns_.find(static_cast<int>(row)); upDown != upDowns_.end())
            FitUpDownInto(upDown->second, controls_[row], scale(place.Left + place.Width));
    }
    if (radioGroupRow_ >= 0) {
        const TRect group = PlaceInWindow(layout_.Controls, radioGroupRow_);
        const std::vector<TRect> places =
            RadioEntryPlaces({group.Width, group.Height}, radioEntriesShown_);
        HFONT font = FontFor(layout_.Font);
        for (std::size_t i = 0; i < places.size(); ++i) {
            TRect place = places[i];
            place.Left += group.Left;
            place.Top += group.Top;
            move(radioEntries_[i], place);
            ::SendMessageW(radioEntries_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        }
    }
    for (HICON glyph : glyphs_)
        ::DestroyIcon(glyph);
    glyphs_.clear();
    for (std::size_t row = 0; row < controls_.size(); ++row) {
        const TControlLayout& control = layout_.Controls[row];
        if (control.Kind != TControlKind::BitBtn || control.Glyph == TBitBtnKind::None)
            continue;
        glyphs_.push_back(IconOfDrawing(ButtonGlyphDrawing(control.Glyph), scale(kGlyphSize)));
        ::SendMessageW(controls_[row], BM_SETIMAGE, IMAGE_ICON,
                       reinterpret_cast<LPARAM>(glyphs_.back()));
    }
}

bool TWindowControls::DrawItem(const DRAWITEMSTRUCT& item) const {
    const int row = RowOfId(static_cast<int>(item.CtlID));
    if (row < 0)
        return false;
    const TControlLayout& control = layout_.Controls[static_cast<std::size_t>(row)];
    RECT area = item.rcItem;
    ::FillRect(item.hDC, &area, ::GetSysColorBrush(COLOR_BTNFACE));
    if (control.Kind == TControlKind::Panel) {
        ::DrawEdge(item.hDC, &area, BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_RECT);
        return true;
    }
    if (control.Kind == TControlKind::Image) {
        // At its own size, in the middle of the control.
        const TDrawing drawing = DrawingOf(control.Picture);
        const int width = scale_(drawing.Width);
        const int height = scale_(drawing.Height);
        const int left = (area.left + area.right - width) / 2;
        const int top = (area.top + area.bottom - height) / 2;
        PaintDrawing(item.hDC, drawing, RECT{left, top, left + width, top + height});
        return true;
    }
    return false;
}

TSize TWindowControls::ClientSize() const {
    const TSize size = ClientSizeOf(layout_);
    return {scale_(size.Width), scale_(size.Height)};
}

} // namespace quorbin
