/*
 * Tries up to three sources for the drive in turn, so the user is asked only when the first two
 * give nothing.
 */
#include "start_drive.h"

namespace quorbin {

TDriveTarget ChooseDriveFolder(const std::optional<std::filesystem::path>& given,
                               const std::filesystem::path& startFolder,
                               const TAskForFolder& askUser) {
    if (given)
        return {given, {}, std::nullopt};
    // A start folder that gives no Folder is dropped, refusal included.
    if (TDriveTarget start = ResolveDrive(startFolder); start.Folder)
        return start;
    const std::optional<std::filesystem::path> picked = askUser();
    if (!picked)
        return {};
    return ResolveDrive(*picked);
}

} // namespace quorbin
