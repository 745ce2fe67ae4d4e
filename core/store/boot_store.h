// The system file store: the only code that touches the disk. A load takes
// the protection attributes off the system file, copies it to MSDOS.BAK and
// reads the eleven keys; a save copies it to MSDOS.INI, writes the keys and
// puts the protection attributes back.
#pragma once

#include "boot_options.h"
#include "file_services.h"
#include "folder_lock.h"
#include "profile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorbin {

class TDriveFiles;

inline constexpr const char* kSystemFileName = "MSDOS.SYS";
inline constexpr const char* kStartCopyName = "MSDOS.BAK";
inline constexpr const char* kSaveCopyName = "MSDOS.INI";
inline constexpr const char* kOptionsSection = "Options";
// read-only 0x01, hidden 0x02, system 0x04, archive 0x20
inline constexpr std::uint32_t ProtectionAttributes = 0x27;
inline constexpr std::uint32_t kLoadClearingMask = 0xFFD8; // ~0x27 within 16 bits

// Why a folder is refused as the Windows drive: it holds no system file.
// One text for every face and the command line.
std::string NoSystemFileRefusal(const std::filesystem::path& folder);

// Raised by a save that could not read or write the system file, and by a
// reading of the settings that could not read it. what() is the window's
// text; Detail() says which it was and why, in the system's own words.
class EBootFileError : public std::runtime_error {
public:
    enum class TStep { Read, Write };
    EBootFileError(const std::filesystem::path& systemFile, TStep step, std::error_code cause);

    // "Unable to read <file>: <cause>" or "Unable to write to <file>: <cause>".
    const std::string& Detail() const { return detail_; }
    std::error_code Cause() const { return cause_; }

private:
    std::string detail_;
    std::error_code cause_;
};

// Raised, before anything is written, by a save that was given what its load
// found and finds the system file changed since: another program or another
// editor has saved it meanwhile. The window asks whether to save over it.
class EBootFileChanged : public std::runtime_error {
public:
    explicit EBootFileChanged(const std::filesystem::path& systemFile);
};

// What a load found in the system file, for a later save to check that it
// still stands there. Only equality means anything.
class TSystemFileStamp {
public:
    enum class TState { Missing, Read, Unreadable };

    TSystemFileStamp() = default;
    TSystemFileStamp(TState state, std::string_view bytes);

    bool operator==(const TSystemFileStamp&) const = default;

private:
    TState state_ = TState::Missing;
    std::size_t size_ = 0;
    std::size_t digest_ = 0; // of the bytes read; compared only within one run
};

// The two copies the store keeps beside the system file: the file as the
// last start found it (MSDOS.BAK), and as it was before the last save
// (MSDOS.INI).
enum class TStoreCopy { Start, Save };

// The copy's file name, MSDOS.BAK or MSDOS.INI.
const char* CopyFileName(TStoreCopy copy);

struct TBootLoad {
    TBootOptions Options;
    TSystemFileStamp Stamp;
    // Set when the system file is there but could not be read (no read
    // permission, an I/O error, a folder in its place): the record then holds
    // the load defaults, not the file's values, and the text says why, for a
    // message at start-up.
    std::optional<std::string> ReadProblem;
};

// The value of a key read as an integer, or the default when the key is
// missing or its text is not an integer.
std::int32_t ReadIntegerValue(const TProfile& profile, std::string_view section,
                              std::string_view key, std::int32_t defaultValue);

// What the system file holds in [Options]: the eleven settings as a load
// reads them, and every other key as the file spells it.
struct TOptionsReading {
    TBootOptions Options;
    std::vector<TProfileEntry> OtherKeys;
};

class TBootStore {
public:
    // The folder that holds the system file and its two copies: the root of
    // the Windows drive.
    explicit TBootStore(const std::filesystem::path& driveFolder);
    // The root of the Windows drive wherever it lives, a disk image for one.
    explicit TBootStore(std::unique_ptr<const TDriveFiles> files);
    TBootStore(TBootStore&&) noexcept;
    TBootStore& operator=(TBootStore&&) noexcept;
    ~TBootStore();

    // The names of the three files in messages; for a folder, their paths.
    const std::filesystem::path& SystemFile() const { return systemFile_; }
    const std::filesystem::path& StartCopy() const { return startCopy_; }
    const std::filesystem::path& SaveCopy() const { return saveCopy_; }

    // The start of an editing session: the leftovers of killed saves put
    // right, the protection off, the start copy made, the settings read. A
    // file that cannot be read yields the load defaults and says why in
    // ReadProblem. Raises EBootFileError, with nothing written, when the
    // drive may not be changed now: another save holds it past the wait, or
    // the volume in an image is damaged.
    TBootLoad Load() const;
    // The settings of the same load.
    TBootOptions LoadBootOptions() const { return Load().Options; }

    // All or nothing: on failure raises EBootFileError and leaves the system
    // file byte for byte as it was. This form saves over whatever the file
    // holds now.
    void SaveBootOptions(const TBootOptions& options) const;
    // Saves only if the system file is still what the load that gave `loaded`
    // found; otherwise raises EBootFileChanged and writes nothing.
    void SaveBootOptions(const TBootOptions& options, const TSystemFileStamp& loaded) const;

    // Reads the settings and changes nothing: no attribute, no copy. Raises
    // EBootFileError when the system file is missing or cannot be read.
    TOptionsReading ReadOptions() const;

    // Writes only the keys given, in one change that holds the drive's lock
    // from its read to its last write: the start copy and the save copy of
    // the file as found, the all or nothing write and the protection
    // attributes. On failure raises EBootFileError and leaves every file as
    // it was.
    void SetOptionValues(std::span<const TProfileEntry> values) const;

    // The copy's bytes as they are, changing nothing. Raises EBootFileError
    // when it is missing (the cause is no_such_file_or_directory) or cannot
    // be read.
    std::string ReadCopy(TStoreCopy copy) const;

    // Puts the copy back as the system file, byte for byte, in one change
    // that holds the drive's lock: the start's check and repair, the all or
    // nothing write, then the text it replaced kept as MSDOS.INI (so that
    // putting MSDOS.INI back twice swaps back), then the protection. Raises
    // EBootFileError, with every file as it was, when the copy is missing or
    // cannot be read, or the system file cannot be read or written. Returns
    // why the replaced text could not be kept as MSDOS.INI, after the system
    // file was put back; empty when it was kept.
    std::error_code RestoreCopy(TStoreCopy copy) const;

private:
    void Save(const TBootOptions& options, const TSystemFileStamp* loaded) const;
    std::unique_ptr<TDriveLock> LockDrive() const;
    TFileRead ReadForChange() const;
    void WriteEdited(TFileRead found, std::initializer_list<const char*> copies,
                     const std::function<void(TProfile&)>& edit) const;

    std::unique_ptr<const TDriveFiles> files_;
    std::filesystem::path systemFile_;
    std::filesystem::path startCopy_;
    std::filesystem::path saveCopy_;
};

} // namespace quorbin
