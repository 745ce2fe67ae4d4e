/*
 * Wraps a paint function in an icon engine, so that the function runs when a picture is asked for
 * and not when the icon is made. Both ways of drawing meet in paint, which fits the design
 * rectangle to the requested one; pixmap calls it on a transparent ground.
 */
#include "painted_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace quorbin {

namespace {

class TPaintedIconEngine : public QIconEngine {
public:
    TPaintedIconEngine(QSize designSize, std::function<void(QPainter&)> paint)
        : designSize_(designSize), paint_(std::move(paint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        // The function draws from the origin in design units. With a design of 16x16 and a rect of
        // 32x32 the scale is 2, so its point (8, 8) lands 16 pixels from the rect's corner.
        // Neither side of the design size may be 0.
        painter->translate(rect.topLeft());
        painter->scale(static_cast<qreal>(rect.width()) / designSize_.width(),
                       static_cast<qreal>(rect.height()) / designSize_.height());
        paint_(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is returned or handed to the
            // style.
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), size), mode, state);
        }
        if (mode == QIcon::Normal || mode == QIcon::Active)
            return pixmap;
        // A disabled or selected glyph looks as the style makes any icon look.
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Keeps the proportions: a 16x16 design asked for at 40x24 gives 24x24.
        return designSize_.scaled(size, Qt::KeepAspectRatio);
    }

    QIconEngine* clone() const override { return new TPaintedIconEngine(designSize_, paint_); }

private:
    QSize designSize_;
    std::function<void(QPainter&)> paint_;
};

} // namespace

QIcon PaintedIcon(QSize designSize, std::function<void(QPainter&)> paint) {
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new TPaintedIconEngine(designSize, std::move(paint)));
}

} // namespace quorbin
