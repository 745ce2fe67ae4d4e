// render_icon FOLDER NAME SIZE...: writes the program icon, drawn by the same
// code as the one in the program's windows, as the hicolor theme wants it:
// FOLDER/scalable/apps/NAME.svg and FOLDER/SIZExSIZE/apps/NAME.png for each
// SIZE.

#include "artwork.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <iostream>
#include <string>
#include <vector>

namespace {

QString AppsFolder(const QString& root, const QString& theme) {
    const QString folder = root + QStringLiteral("/") + theme + QStringLiteral("/apps");
    // Creates the missing parent folders too and accepts a folder that is already there. Its
    // result isn't looked at: if the folder can't be made, writing the file into it fails and is
    // reported then.
    QDir().mkpath(folder);
    return folder;
}

bool WritePng(const QString& path, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show wherever the icon paints nothing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The icon is drawn in units of kProgramIconSize. The cast keeps the fraction, without which a
    // smaller size would scale to 0.
    const qreal scale = qreal(size) / quorbin::kProgramIconSize;
    p.scale(scale, scale);
    quorbin::PaintProgramIcon(p);
    // The painter has to finish before the image is saved.
    p.end();
    return image.save(path, "PNG");
}

bool WriteSvg(const QString& path) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize({quorbin::kProgramIconSize, quorbin::kProgramIconSize});
    svg.setViewBox(QRect(0, 0, quorbin::kProgramIconSize, quorbin::kProgramIconSize));
    svg.setTitle(QStringLiteral("Quorbin"));
    svg.setDescription(QStringLiteral("Quorbin program icon"));
    // Started by hand, after the generator's settings are complete, so that a file that can't be
    // opened is seen in begin's result.
    QPainter p;
    if (!p.begin(&svg))
        return false;
    quorbin::PaintProgramIcon(p);
    return p.end();
}

} // namespace

int main(int argc, char* argv[]) {
    // Sizes are optional: with none, only the SVG is written. Wrong usage returns 2, a failed
    // write 1.
    if (argc < 3) {
        std::cerr << "usage: render_icon FOLDER NAME SIZE...\n";
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.push_back(std::stoi(argv[i]));

    const QString svgPath = AppsFolder(root, QStringLiteral("scalable")) + "/" + name + ".svg";
    if (!WriteSvg(svgPath)) {
        std::cerr << "render_icon: cannot write " << svgPath.toStdString() << "\n";
        return 1;
    }
    for (const int size : sizes) {
        // arg replaces both marks, so 48 gives 48x48.
        const QString theme = QStringLiteral("%1x%1").arg(size);
        const QString pngPath = AppsFolder(root, theme) + "/" + name + ".png";
        if (!WritePng(pngPath, size)) {
            std::cerr << "render_icon: cannot write " << pngPath.toStdString() << "\n";
            return 1;
        }
    }
    return 0;
}
