// The operating system's file calls that the system file store needs: a
// bounded read, DOS attributes, and replacing a file all at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace quorbin {

// A real MSDOS.SYS is under 2 KB; anything past this is not one, and reading
// it whole would only cost memory.
inline constexpr std::uintmax_t kMaxSystemFileSize = 256u * 1024 * 1024;

enum class TReadResult { Read, Missing, Failed };

struct TFileRead {
    TReadResult Result = TReadResult::Failed;
    std::string Bytes;
    std::optional<unsigned> Mode; // permission bits of what was read; Windows has none
    std::error_code Error;        // why, when Failed
};

// Reads a regular file whole. A folder, a device or a pipe in its place, a
// file over kMaxSystemFileSize or a read error give Failed with the reason;
// never blocks on a device.
TFileRead ReadRegularFile(const std::filesystem::path& path);

// The DOS attribute byte (read-only 0x01, hidden 0x02, system 0x04, archive
// 0x20...), where the file's filesystem keeps one: on Windows the file's own
// attributes; on Linux the FAT attribute byte on a FAT volume, otherwise the
// user.DOSATTRIB extended attribute ("0x27"). Empty when there is no such
// attribute store, the path is no regular file, or the call fails. A link
// is not followed (on Windows any reparse point, and under Wine a name whose
// open file the system names otherwise), and a file with another name
// elsewhere (a hard link) is not written, so that no file outside the folder
// changes.
std::optional<std::uint32_t> ReadFileAttributes(const std::filesystem::path& path);
bool WriteFileAttributes(const std::filesystem::path& path, std::uint32_t attributes);

enum class TFlush { No, Yes };

// Writes the bytes to a new temporary file in the target's folder and renames
// it over the target, so that the target is either the old file or the new
// one, and a symbolic link standing at the target is replaced, never written
// through. On Linux the new file takes `mode`, or else the permission bits of
// the file it replaces; on Windows it starts with no attributes but archive. On failure the
// temporary file is removed and the target is untouched; the error says why.
// The bytes come as pieces that follow one another, so that a large file
// need not be put together in memory first.
std::error_code ReplaceFile(const std::filesystem::path& target,
                            std::span<const std::string_view> pieces, TFlush flush,
                            std::optional<unsigned> mode = std::nullopt);

inline std::error_code ReplaceFile(const std::filesystem::path& target, std::string_view bytes,
                                   TFlush flush, std::optional<unsigned> mode = std::nullopt) {
    return ReplaceFile(target, std::span<const std::string_view>(&bytes, 1), flush, mode);
}

// Names that ReplaceFile gives its temporary files: "~QB" + five hex digits +
// ".TMP", in any letter case (a FAT volume may show them in lower case).
bool IsTemporaryFileName(std::string_view name);

// Removes temporary files left in the folder by a save that was killed. A
// save holds its temporary file from its creation to its rename (on Linux an
// exclusive flock, on Windows a handle that shares nothing), so that the
// file of a save still running in another process is left alone. A link
// with such a name is left alone too, and so is the file it leads to.
void RemoveTemporaryFiles(const std::filesystem::path& folder);

} // namespace quorbin
