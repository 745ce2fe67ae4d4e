// The system file store: the only code that touches the disk. A load takes
// the protection attributes off the system file, copies it to MSDOS.BAK and
// reads the eleven keys; a save copies it to MSDOS.INI, writes the keys and
// puts the protection attributes back.
#pragma once

#include "boot_options.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorbin {

class TProfile;

inline constexpr const char* kSystemFileName = "MSDOS.SYS";
inline constexpr const char* kStartCopyName = "MSDOS.BAK";
inline constexpr const char* kSaveCopyName = "MSDOS.INI";
inline constexpr const char* kOptionsSection = "Options";
// read-only 0x01, hidden 0x02, system 0x04, archive 0x20
inline constexpr std::uint32_t ProtectionAttributes = 0x27;
inline constexpr std::uint32_t kLoadClearingMask = 0xFFD8; // ~0x27 within 16 bits

// Raised by a save that could not write the system file.
class EBootFileError : public std::runtime_error {
public:
    explicit EBootFileError(const std::filesystem::path& systemFile);
};

// The value of a key read as an integer, or the default when the key is
// missing or its text is not an integer.
std::int32_t ReadIntegerValue(const TProfile& profile, std::string_view section,
                              std::string_view key, std::int32_t defaultValue);

class TBootStore {
public:
    // The folder that holds the system file and its two copies: the root of
    // the Windows drive.
    explicit TBootStore(std::filesystem::path driveFolder);

    const std::filesystem::path& SystemFile() const { return systemFile_; }
    const std::filesystem::path& StartCopy() const { return startCopy_; }
    const std::filesystem::path& SaveCopy() const { return saveCopy_; }

    // Never fails: whatever goes wrong yields the load defaults.
    TBootOptions LoadBootOptions() const;

    // All or nothing: on failure raises EBootFileError and leaves the system
    // file byte for byte as it was.
    void SaveBootOptions(const TBootOptions& options) const;

private:
    std::filesystem::path systemFile_;
    std::filesystem::path startCopy_;
    std::filesystem::path saveCopy_;
};

} // namespace quorbin
