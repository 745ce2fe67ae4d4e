#include "fat_files.h"

namespace quorbin {

TFatFiles::TFatFiles(std::shared_ptr<TImageDisk> disk, std::unique_ptr<TFatFileSystem> volume,
                     std::string where)
    : disk_(std::move(disk)), volume_(std::move(volume)), where_(std::move(where)) {}

std::string TFatFiles::DisplayName(std::string_view name) const {
    return std::string(name) + " in " + where_;
}

TFileRead TFatFiles::Read(std::string_view name) const {
    return volume_->Read(name);
}

std::optional<std::uint32_t> TFatFiles::ReadAttributes(std::string_view name) const {
    auto attributes = volume_->ReadAttributes(name);
    if (const std::uint32_t* read = std::get_if<std::uint32_t>(&attributes))
        return *read;
    return std::nullopt;
}

bool TFatFiles::WriteAttributes(std::string_view name, std::uint32_t attributes) const {
    return !volume_->WriteAttributes(name, attributes, TFlush::Yes);
}

std::error_code TFatFiles::Replace(std::string_view name, std::span<const std::string_view> pieces,
                                   TFlush flush,
                                   std::optional<unsigned> /*mode: FAT files have none*/) const {
    return volume_->Replace(name, pieces, flush);
}

std::variant<std::unique_ptr<TDriveLock>, std::error_code> TFatFiles::Lock() const {
    return std::make_unique<TDriveLock>();
}

std::error_code TFatFiles::RemoveSaveLeftovers(std::span<const std::string_view> names) const {
    return volume_->RemoveSaveLeftovers(names, TFlush::Yes);
}

} // namespace quorbin
