// The two informative windows: the Note window, a note of caution about
// editing the system file, and the About window.
#pragma once

#include "layout.h"

#include <cstddef>

namespace quorbin {

// One per row of Form2Layout().Controls, in that order.
enum class TForm2Control { Label1, Label2, Label3, Label6, Label4, Label5, BitBtn1 };
inline constexpr std::size_t kForm2ControlCount = 7;

// One per row of AboutBoxLayout().Controls, in that order.
enum class TAboutBoxControl {
    Panel1,
    ProgramIcon,
    ProductName,
    Version,
    Label3,
    MakerLine1,
    Image1,
    MakerLine2,
    MakerLine3,
    OKButton,
};
inline constexpr std::size_t kAboutBoxControlCount = 10;

constexpr int Row(TForm2Control control) {
    return static_cast<int>(control);
}
constexpr int Row(TAboutBoxControl control) {
    return static_cast<int>(control);
}

const TWindowLayout& Form2Layout();
const TWindowLayout& AboutBoxLayout();

} // namespace quorbin
