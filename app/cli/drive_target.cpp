#include "drive_target.h"

#include "boot_store.h"
#include "disk_image.h"

#include <system_error>

namespace quorbin {

namespace {

namespace fs = std::filesystem;

TDriveTarget Refuse(const fs::path& path, const std::string& reason, bool unreadable = false) {
    // Built by appending: GCC 12 at -O3 takes "'" + std::string for an
    // overlapping copy (-Wrestrict).
    std::string line = "'";
    line += path.string();
    line += "' ";
    line += reason;
    return {std::nullopt, std::move(line), std::nullopt, unreadable};
}

// Not there, as opposed to there but out of reach.
bool NotThere(std::error_code error) {
    return !error || error == std::errc::no_such_file_or_directory ||
           error == std::errc::not_a_directory;
}

TDriveTarget RefuseUnreadable(const fs::path& path, std::error_code error) {
    return Refuse(path, "cannot be read: " + error.message(), true);
}

} // namespace

TDriveTarget ResolveDrive(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!NotThere(error))
        return RefuseUnreadable(path, error);
    if (!fs::exists(status))
        return Refuse(path, "does not exist");
    if (fs::is_directory(status)) {
        // On a FAT volume the name matches in any letter case.
        const fs::file_status systemFile = fs::status(path / kSystemFileName, error);
        if (!NotThere(error))
            return RefuseUnreadable(path, error);
        if (!fs::is_regular_file(systemFile))
            return {std::nullopt, NoSystemFileRefusal(path), std::nullopt};
        return {path, {}, std::nullopt};
    }
    if (!fs::is_regular_file(status))
        return Refuse(path, "is neither a folder nor a file");
    // Any other file would not be the one edited: the editor always opens
    // the system file in the folder.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (fs::equivalent(folder / kSystemFileName, path, error))
        return {folder, {}, std::nullopt};
    if (LooksLikeDiskImage(path))
        return {std::nullopt, {}, path};
    return Refuse(path, std::string("is neither the system file ") + kSystemFileName +
                            " nor a disk image");
}

} // namespace quorbin
