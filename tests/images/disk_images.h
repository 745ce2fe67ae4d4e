// Disk images made for the tests with dosfstools and mtools, and the MBR
// bytes written by hand: no root, no loop device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorbin::test {

inline constexpr std::uint64_t kSector = 512;

struct TTableEntry {
    std::uint8_t Status = 0; // 0x80 active
    std::uint8_t Type = 0;
    std::uint32_t Start = 0; // sectors, from the record that holds the entry
    std::uint32_t Count = 0;
};

// Runs a tool with mtools' configuration kept away from the user's; fails the
// test when it fails. Returns its standard output.
std::string Tool(const std::string& name, const std::vector<std::string>& arguments);
// The same, for tools whose failure is what the test looks at.
int ToolStatus(const std::string& name, const std::vector<std::string>& arguments,
               std::string* output = nullptr);

// A sparse file of `bytes` zero bytes.
void MakeEmptyImage(const std::filesystem::path& image, std::uint64_t bytes);
// A partition table sector at `sector` (an MBR at 0, or an extended boot record).
void WriteTable(const std::filesystem::path& image, std::uint64_t sector,
                const std::vector<TTableEntry>& entries);
// A FAT volume of `sectors` sectors at `sector` of the image.
void MakeFat(const std::filesystem::path& image, std::uint64_t sector, std::uint64_t sectors,
             int fatBits);

// The volume's file, put there or read back with mtools.
std::string VolumeAt(const std::filesystem::path& image, std::uint64_t sector);
void PutFile(const std::string& volume, std::string_view name, std::string_view bytes,
             std::string_view attributes = "+r +h +s");
std::string GetFile(const std::string& volume, std::string_view name);
std::string AttributesOf(const std::string& volume, std::string_view name); // mattrib -X
std::vector<std::string> RootNames(const std::string& volume);

// fsck.fat -n on a copy of the volume's bytes; its report, empty when clean.
std::string CheckVolume(const std::filesystem::path& image, std::uint64_t sector,
                        std::uint64_t sectors);

} // namespace quorbin::test
