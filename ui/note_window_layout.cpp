/*
 * Builds the Note window from its layout table, with the window itself as the parent of the
 * controls, and returns their typed pointers.
 */
#include "bit_btn.h"
#include "layout_helpers.h"
#include "note_about_layout.h"
#include "note_window.h"
#include "window_builder.h"
#include "window_frame.h"

#include <QLabel>

namespace quorbin {

TForm2Ui SetupForm2(QWidget* window) {
    const TWindowLayout& layout = Form2Layout();
    SetupWindow(window, layout);
    const std::vector<QWidget*> made = BuildControls(window, layout);
    using C = TForm2Control;
    // The members follow the names in TForm2Control, not the order of the calls, so Label6 may
    // stand before Label4.
    TForm2Ui ui{};
    ui.Label1 = ControlAt<QLabel>(made, Row(C::Label1));
    ui.Label2 = ControlAt<QLabel>(made, Row(C::Label2));
    ui.Label3 = ControlAt<QLabel>(made, Row(C::Label3));
    ui.Label6 = ControlAt<QLabel>(made, Row(C::Label6));
    ui.Label4 = ControlAt<QLabel>(made, Row(C::Label4));
    ui.Label5 = ControlAt<QLabel>(made, Row(C::Label5));
    ui.BitBtn1 = ControlAt<TBitBtn>(made, Row(C::BitBtn1));

    const TSize client = ClientSizeOf(layout);
    // The table's client size is used unchanged, as no menu bar is added to this window.
    window->resize(client.Width, client.Height);
    window->move(layout.Left, layout.Top);
    return ui;
}

} // namespace quorbin
