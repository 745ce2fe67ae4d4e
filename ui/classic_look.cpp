#include "classic_look.h"

#include "artwork.h"
#include "classic_style.h"
#include "form1_logic.h"
#include "window_builder.h"

#include <QApplication>

namespace quorbin {

void ApplyClassicLook() {
    // A second style would re-polish every widget made so far for nothing.
    if (dynamic_cast<const TClassicStyle*>(QApplication::style()))
        return;
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setWindowIcon(QIcon(ProgramIcon()));
    QApplication::setStyle(new TClassicStyle);
    // Menus, tooltips and message boxes in the face of the windows, as on
    // Windows, where they all take the one system font.
    QApplication::setFont(ToQFont(kClassicFont));
}

} // namespace quorbin
