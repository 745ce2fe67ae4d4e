// A push button with a glyph of one of the standard kinds. An OK button is
// its window's default button (Enter), a Cancel button its cancel button
// (Esc); TDialogKeys makes the window answer those keys.
#pragma once

#include "artwork.h"

#include <QPushButton>

namespace quorbin {

class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    TBitBtn(TBitBtnKind kind, const QString& caption, QWidget* parent = nullptr);

    TBitBtnKind Kind() const { return kind_; }

private:
    TBitBtnKind kind_;
};

} // namespace quorbin
