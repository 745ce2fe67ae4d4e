#include "folder_files.h"

namespace quorbin {

std::string TFolderFiles::DisplayName(std::string_view name) const {
    return PathOf(name).string();
}

TFileRead TFolderFiles::Read(std::string_view name) const {
    return ReadRegularFile(PathOf(name));
}

std::optional<std::uint32_t> TFolderFiles::ReadAttributes(std::string_view name) const {
    return ReadFileAttributes(PathOf(name));
}

bool TFolderFiles::WriteAttributes(std::string_view name, std::uint32_t attributes) const {
    return WriteFileAttributes(PathOf(name), attributes);
}

std::error_code TFolderFiles::Replace(std::string_view name,
                                      std::span<const std::string_view> pieces, TFlush flush,
                                      std::optional<unsigned> mode) const {
    return ReplaceFile(PathOf(name), pieces, flush, mode);
}

// No wait is passed, so the default of 30 seconds applies before DriveBusy.
std::variant<std::unique_ptr<TDriveLock>, std::error_code> TFolderFiles::Lock() const {
    return LockFolder(folder_);
}

std::error_code
TFolderFiles::RemoveSaveLeftovers(std::span<const std::string_view> /*names*/) const {
    // A folder's saves rename a complete file into place: nothing waits.
    // The clean-up is a convenience: a leftover that cannot be removed stays
    // for the next start and harms no save, so it is not the change's error.
    RemoveTemporaryFiles(folder_);
    return {};
}

} // namespace quorbin
