#include "drive_choice.h"

#include <QDir>
#include <QFileDialog>

namespace quorbin {

std::optional<std::filesystem::path> AskForDriveFolder() {
    // A file chooser: MSDOS.SYS names its folder as well as the folder
    // itself would, and a disk image is a file.
    const QString file = QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("Quorbin: choose MSDOS.SYS of the Windows drive, or a disk image"),
        QDir::homePath(),
        QStringLiteral("MSDOS.SYS and disk images (MSDOS.SYS msdos.sys *.img *.ima *.hdd *.vfd "
                       "*.vhd *.IMG *.IMA *.HDD *.VFD *.VHD);;All files (*)"));
    if (file.isEmpty())
        return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

} // namespace quorbin
