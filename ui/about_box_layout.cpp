/*
 * Builds the About window from its layout table and returns typed pointers to its controls. The
 * window gets its frame and fixed size first, then one pass makes the controls, and each is picked
 * out by its row.
 */
#include "about_box.h"
#include "bit_btn.h"
#include "note_about_layout.h"
#include "panel.h"
#include "picture_view.h"
#include "window_builder.h"

#include <QLabel>

namespace quorbin {

TAboutBoxUi SetupAboutBox(QWidget* window) {
    const TWindowLayout& layout = AboutBoxLayout();
    // The order matters for later callers too: setWindowFlags below hides a window that is
    // showing.
    SetupWindow(window, layout);
    // A dialog frame of fixed size, with no buttons in its title bar.
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setFixedSize(layout.Size.Width, layout.Size.Height);

    const std::vector<QWidget*> made = BuildControls(window, layout);
    using C = TAboutBoxControl;
    // Starts every pointer at null, so a field without its own line below stays null.
    TAboutBoxUi ui{};
    ui.Panel1 = ControlAt<TPanel>(made, Row(C::Panel1));
    ui.ProgramIcon = ControlAt<TPictureView>(made, Row(C::ProgramIcon));
    ui.ProductName = ControlAt<QLabel>(made, Row(C::ProductName));
    ui.Version = ControlAt<QLabel>(made, Row(C::Version));
    ui.Label3 = ControlAt<QLabel>(made, Row(C::Label3));
    ui.MakerLine1 = ControlAt<QLabel>(made, Row(C::MakerLine1));
    ui.Image1 = ControlAt<TPictureView>(made, Row(C::Image1));
    ui.MakerLine2 = ControlAt<QLabel>(made, Row(C::MakerLine2));
    ui.MakerLine3 = ControlAt<QLabel>(made, Row(C::MakerLine3));
    ui.OKButton = ControlAt<TBitBtn>(made, Row(C::OKButton));
    return ui;
}

} // namespace quorbin
