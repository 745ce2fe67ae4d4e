// The root of a Windows drive inside a disk image: the files of its FAT
// volume, read and replaced by our own volume layer.
#pragma once

#include "drive_files.h"
#include "fat_file_system.h"
#include "image_disk.h"

#include <memory>
#include <string>

namespace quorbin {

class TFatFiles : public TDriveFiles {
public:
    // `disk` holds the image for as long as these files live; `volume`
    // reads and writes through its disk. `where` names the volume in
    // messages ("partition 1 of 'win98.img'").
    TFatFiles(std::shared_ptr<TImageDisk> disk, std::unique_ptr<TFatFileSystem> volume,
              std::string where);

    std::string DisplayName(std::string_view name) const override;
    TFileRead Read(std::string_view name) const override;
    std::optional<std::uint32_t> ReadAttributes(std::string_view name) const override;
    bool WriteAttributes(std::string_view name, std::uint32_t attributes) const override;
    std::error_code Replace(std::string_view name, std::span<const std::string_view> pieces,
                            TFlush flush, std::optional<unsigned> mode) const override;
    // The image is held against every other writer for as long as these
    // files live, so a change needs nothing more.
    std::variant<std::unique_ptr<TDriveLock>, std::error_code> Lock() const override;
    std::error_code RemoveSaveLeftovers(std::span<const std::string_view> names) const override;

private:
    std::shared_ptr<TImageDisk> disk_; // first: it outlives the volume
    std::unique_ptr<TFatFileSystem> volume_;
    std::string where_;
};

} // namespace quorbin
