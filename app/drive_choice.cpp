/*
 * Settles which drive to edit: the one given, else the current folder, else one picked in a Qt
 * folder dialog. The asking comes in as a function, so the choice itself needs no window.
 */
#include "drive_choice.h"

#include <QDir>
#include <QFileDialog>

namespace quorbin {

TDriveTarget ChooseDriveFolder(const std::optional<std::filesystem::path>& given,
                               const std::filesystem::path& currentFolder,
                               const TAskForFolder& askUser) {
    if (given)
        return {given, {}};
    if (TDriveTarget current = ResolveDrive(currentFolder); current.Folder)
        return current;
    const std::optional<std::filesystem::path> picked = askUser();
    if (!picked)
        return {};
    return ResolveDrive(*picked);
}

std::optional<std::filesystem::path> AskForDriveFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("Quorbin: choose the Windows drive (the folder with MSDOS.SYS)"),
        QDir::homePath());
    // Qt returns an empty string when the dialog is cancelled.
    if (folder.isEmpty())
        return std::nullopt;
    return std::filesystem::path(folder.toStdString());
}

} // namespace quorbin
