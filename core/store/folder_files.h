// The root of a Windows drive as a folder of this machine: a mounted
// partition or image, or the drive itself on Windows.
#pragma once

#include "drive_files.h"

#include <filesystem>

namespace quorbin {

class TFolderFiles : public TDriveFiles {
public:
    explicit TFolderFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path PathOf(std::string_view name) const { return folder_ / name; }

    std::string DisplayName(std::string_view name) const override;
    TFileRead Read(std::string_view name) const override;
    std::optional<std::uint32_t> ReadAttributes(std::string_view name) const override;
    bool WriteAttributes(std::string_view name, std::uint32_t attributes) const override;
    std::error_code Replace(std::string_view name, std::span<const std::string_view> pieces,
                            TFlush flush, std::optional<unsigned> mode) const override;
    std::variant<std::unique_ptr<TDriveLock>, std::error_code> Lock() const override;
    std::error_code RemoveSaveLeftovers(std::span<const std::string_view> names) const override;

private:
    std::filesystem::path folder_;
};

} // namespace quorbin
