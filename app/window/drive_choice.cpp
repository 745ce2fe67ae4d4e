#include "drive_choice.h"

#include "drive_chooser_entries.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace quorbin {

namespace {

// One entry as Qt's chooser reads it: "Label (p1 p2)". Each pattern comes
// in both letter cases, since a chooser of the desktop may match names
// case for case, and a FAT volume's names are as often upper case as lower.
QString QtFilter(const TChooserEntry& entry) {
    QStringList written, twins;
    for (const std::string& pattern : entry.Patterns) {
        const QString text = QString::fromStdString(pattern);
        const QString twin = text == text.toUpper() ? text.toLower() : text.toUpper();
        written << text;
        if (twin != text)
            twins << twin;
    }
    return QString::fromStdString(entry.Label) + QStringLiteral(" (") +
           (written + twins).join(' ') + QLatin1Char(')');
}

// The chooser's list of file kinds, the one it starts with first.
QStringList DriveChooserFilters() {
    QStringList filters;
    for (const TChooserEntry& entry : DriveChooserEntries())
        filters << QtFilter(entry);
    filters << QStringLiteral("All files (*)");
    return filters;
}

} // namespace

std::optional<std::filesystem::path> AskForDriveFolder() {
    // A file chooser: MSDOS.SYS names its folder as well as the folder
    // itself would, and a disk image is a file. It starts where the program
    // was started, where a user keeps the images they name.
    const QString file =
        QFileDialog::getOpenFileName(nullptr, QString::fromLatin1(kDriveChooserTitle),
                                     QDir::currentPath(), DriveChooserFilters().join(";;"));
    if (file.isEmpty())
        return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

} // namespace quorbin
