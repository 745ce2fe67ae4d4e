#include "classic_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace quorbin {

namespace {
const QString kClassicFamily = QStringLiteral("MS Sans Serif");
// DejaVu Sans Condensed (Debian: fonts-dejavu-extra) keeps the width of the
// classic face within a pixel or two at one pixel less height; the others
// are there for machines without it.
const QStringList kStandInFamilies{
    QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Nimbus Sans Narrow"),
    QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Sans")};
} // namespace

QFont ClassicFont(int pixelHeight, bool bold, bool underline) {
    // Asked once: each question costs a look through the system's fonts.
    static const bool hasClassicFamily = QFontDatabase::hasFamily(kClassicFamily);
    QFont font;
    if (hasClassicFamily) {
        font.setFamilies({kClassicFamily});
        font.setPixelSize(pixelHeight);
    } else {
        font.setFamilies(kStandInFamilies);
        font.setPixelSize(pixelHeight - 1);
    }
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

} // namespace quorbin
