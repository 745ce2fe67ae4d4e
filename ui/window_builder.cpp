/*
 * Turns a layout table into live Qt widgets. SetupWindow gives the window its name, title and
 * font, and BuildControls makes one widget per row through MakeControl, which picks the class by
 * the row's kind. The widgets come back in table row order, whatever order they were made in, so
 * callers can find them by row.
 */
#include "window_builder.h"

#include "bit_btn.h"
#include "check_box.h"
#include "classic_font.h"
#include "layout_helpers.h"
#include "panel.h"
#include "picture_view.h"
#include "radio_group.h"
#include "spin_edit.h"

#include <QGroupBox>
#include <QLabel>

namespace quorbin {

namespace {

QString Text(const char* text) {
    return QString::fromLatin1(text);
}

QWidget* MakeLabelControl(const TControlLayout& row, QWidget* parent) {
    QLabel* label =
        MakeLabel(Text(row.Caption), parent, row.Name, ToQRect(row.Place), row.WordWrap);
    // setAlignment replaces the whole alignment, so the top has to be named along with the
    // centring.
    if (row.Centred)
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Changes the text colour alone, in a copy of the label's palette, so that it stays black
    // whatever the theme's text colour is.
    if (row.Black) {
        QPalette black = label->palette();
        black.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(black);
    }
    return label;
}

QWidget* MakeControl(const TControlLayout& row, QWidget* parent) {
    const QRect place = ToQRect(row.Place);
    switch (row.Kind) {
    case TControlKind::GroupBox:
        return Place(new QGroupBox(Text(row.Caption), parent), row.Name, place);
    case TControlKind::CheckBox:
        return Place(new TCheckBox(Text(row.Caption), parent), row.Name, place);
    case TControlKind::SpinEdit:
        return Place(new TSpinEdit(parent), row.Name, place);
    case TControlKind::Label:
        return MakeLabelControl(row, parent);
    case TControlKind::RadioGroup:
        return Place(new TRadioGroup(Text(row.Caption), parent), row.Name, place);
    case TControlKind::Panel:
        return Place(new TPanel(Text(row.Caption), parent), row.Name, place);
    case TControlKind::BitBtn: {
        auto* button = Place(new TBitBtn(row.Glyph, Text(row.Caption), parent), row.Name, place);
        if (row.ToolTip)
            button->setToolTip(Text(row.ToolTip));
        return button;
    }
    case TControlKind::Image:
        return Place(new TPictureView(row.Picture, parent), row.Name, place);
    }
    // Reached only when Kind holds a value outside the cases above. With no default case, a
    // compiler can warn when a new kind is not handled.
    throw std::logic_error("a control of no known kind");
}

} // namespace

QRect ToQRect(const TRect& rect) {
    return {rect.Left, rect.Top, rect.Width, rect.Height};
}

QFont ToQFont(const TFontSpec& font) {
    return ClassicFont(font.PixelHeight, font.Bold, font.Underline);
}

void SetupWindow(QWidget* window, const TWindowLayout& layout) {
    window->setObjectName(Text(layout.Name));
    window->setWindowTitle(Text(layout.Caption));
    // Controls whose row has no font of its own inherit this one through their parents.
    window->setFont(ToQFont(layout.Font));
}

std::vector<QWidget*> BuildControls(QWidget* client, const TWindowLayout& layout) {
    std::vector<QWidget*> controls(layout.Controls.size(), nullptr);
    std::vector<QWidget*> tabStops;
    // This order has two duties. A parent must come before its children, or
    // controls[control.Parent] is still null and the child is made without a parent. It is also
    // the order in which tabStops is filled, and so the tab order.
    for (int row : CreationOrder(layout.Controls)) {
        const TControlLayout& control = layout.Controls[static_cast<std::size_t>(row)];
        QWidget* parent = control.Parent == kInWindow
                              ? client
                              : controls[static_cast<std::size_t>(control.Parent)];
        QWidget* widget = MakeControl(control, parent);
        if (control.Font)
            widget->setFont(ToQFont(*control.Font));
        // Stored by row and not by turn: if row 2 is made first, it still goes to controls[2].
        controls[static_cast<std::size_t>(row)] = widget;
        // Group boxes and panels hold a place in the order but take no focus.
        const bool takesFocus =
            control.Kind != TControlKind::GroupBox && control.Kind != TControlKind::Panel;
        if (control.TabOrder != kNoTabStop && takesFocus)
            tabStops.push_back(widget);
    }
    // Links each stop to the one before it: A, B, C gives A-B and then B-C. Starting at 1 means
    // that an empty list or a single stop needs no link.
    for (std::size_t i = 1; i < tabStops.size(); ++i)
        QWidget::setTabOrder(tabStops[i - 1], tabStops[i]);
    return controls;
}

} // namespace quorbin
