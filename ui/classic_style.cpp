#include "classic_style.h"

#include "painted_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>

namespace quorbin {

namespace {

constexpr int kIconSize = 16;

// Two small chevrons, pointing right (or down), as an overflow button shows;
// painted only if the menu bar ever overflows.
QIcon ExtensionArrows(bool down) {
    return PaintedIcon(QSize(kIconSize, kIconSize), [down](QPainter& painter) {
        painter.setPen(QPen(Qt::black, 1.5));
        if (down) // the right-pointing arrows mirrored over the diagonal
            painter.setTransform(QTransform(0, 1, 1, 0, 0, 0), true);
        for (const int left : {4, 8}) {
            QPainterPath chevron;
            chevron.moveTo(left, 4);
            chevron.lineTo(left + 3, 8);
            chevron.lineTo(left, 12);
            painter.drawPath(chevron);
        }
    });
}

} // namespace

TClassicStyle::TClassicStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

QIcon TClassicStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                  const QWidget* widget) const {
    if (icon == SP_ToolBarHorizontalExtensionButton)
        return ExtensionArrows(false);
    if (icon == SP_ToolBarVerticalExtensionButton)
        return ExtensionArrows(true);
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace quorbin
