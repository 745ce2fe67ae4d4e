// The root of a FAT volume inside a disk image, reached with mtools without
// mounting anything: reads with mtype, attributes with mattrib, a file
// replaced by copying it in under a temporary name and swapping the names.
#pragma once

#include "drive_files.h"

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace quorbin {

class TImageFiles : public TDriveFiles {
public:
    // `disk` is a path to the disk's raw bytes: the image, or a raw view of
    // it; `offset` where the volume starts in it; `where` names the volume in
    // messages ("partition 1 of win98.img"). `keepAlive` is whatever must
    // live as long as these files: the image's lock, the raw view. Empty with
    // `error` set when mtools cannot be run.
    static std::unique_ptr<TImageFiles> Create(const std::string& disk, std::uint64_t offset,
                                               std::string where,
                                               std::shared_ptr<const void> keepAlive,
                                               std::string& error);
    ~TImageFiles() override;

    std::string DisplayName(std::string_view name) const override;
    TFileRead Read(std::string_view name) const override;
    std::optional<std::uint32_t> ReadAttributes(std::string_view name) const override;
    bool WriteAttributes(std::string_view name, std::uint32_t attributes) const override;
    std::error_code Replace(std::string_view name, std::span<const std::string_view> pieces,
                            TFlush flush, std::optional<unsigned> mode) const override;
    // The image is held against every other writer for as long as these
    // files live, so a change needs nothing more.
    std::variant<std::unique_ptr<TDriveLock>, std::error_code> Lock() const override {
        return std::make_unique<TDriveLock>();
    }
    void RemoveSaveLeftovers() const override;

    // The names in the volume's root directory, files and folders, in upper
    // case; empty when it cannot be listed.
    std::optional<std::vector<std::string>> RootNames() const;

    // Whether the volume holds the system file, or the complete new one that
    // a killed save left to be put in its place.
    bool HoldsSystemFile() const;

    // Set once a tool did not finish within its time limit, and says which
    // and what limit; every later step then fails at once with this error
    // rather than wait for another tool to hang.
    std::error_code Hung() const { return hung_; }

private:
    TImageFiles(std::string workFolder, std::string where, std::uint64_t offset,
                std::shared_ptr<const void> keepAlive);

    bool Run(const char* tool, std::vector<std::string> arguments, std::size_t maxOutput,
             std::string* output = nullptr) const;
    bool Flush() const;
    bool Remove(std::string_view name) const;
    bool Rename(std::string_view from, std::string_view to) const;

    std::string workFolder_; // our mtools configuration, the link to the disk, files to copy in
    std::string where_;
    std::uint64_t offset_;
    std::shared_ptr<const void> keepAlive_;
    mutable std::error_code hung_;
};

// The name under which a complete new file waits to take the place of
// `name`: "~" + name, still a DOS short name for the store's files.
std::string WaitingName(std::string_view name);

} // namespace quorbin
