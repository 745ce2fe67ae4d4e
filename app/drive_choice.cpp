#include "drive_choice.h"

#include "boot_store.h"

#include <QDir>
#include <QFileDialog>

namespace quorbin {

std::optional<std::filesystem::path>
ChooseDriveFolder(const std::optional<std::filesystem::path>& given,
                  const std::filesystem::path& currentFolder, const TAskForFolder& askUser) {
    if (given)
        return given;
    std::error_code error; // a folder that cannot be looked into does not hold it
    if (std::filesystem::exists(currentFolder / kSystemFileName, error))
        return currentFolder;
    return askUser();
}

std::optional<std::filesystem::path> AskForDriveFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("Quorbin: choose the Windows drive (the folder with MSDOS.SYS)"),
        QDir::homePath());
    if (folder.isEmpty())
        return std::nullopt;
    return std::filesystem::path(folder.toStdString());
}

} // namespace quorbin
