// The volumes that Quorbin and the kernel's vfat driver hand to each other
// in run_in_vm.sh, and the texts each side must find: shared by the host's
// program (fat_vm_host_tests) and the one inside the virtual machine
// (fat_store_tests), so that both sides expect the same bytes.
//
// The exchange, in one boot:
//   1. host: each image made, its system file saved by Quorbin in pieces;
//   2. kernel: reads what Quorbin wrote, then writes a system file of its
//      own with the protection attributes;
//   3. host: Quorbin reads the kernel's file and saves over it;
//   4. kernel: reads that save.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace quorbin::test {

struct TExchangeVolume {
    const char* Name; // the image's name without ".img", and its mount point's
    int FatBits;
    std::uint64_t Kilobytes;
};

// gtest names a failing case by this rather than by its bytes.
inline void PrintTo(const TExchangeVolume& volume, std::ostream* out) {
    *out << volume.Name;
}

// Clusters of one sector each, so that even the typical file spans several.
inline constexpr TExchangeVolume kExchangeVolumes[] = {
    {"fat12", 12, 1024},
    {"fat16", 16, 4096},
    {"fat32", 32, 33792},
};

// The one key every save of the exchange changes, and what it changes to.
inline constexpr std::string_view kChangedKey = "BootGUI";
inline constexpr std::string_view kLineBefore = "BootGUI=1\r\n";
inline constexpr std::string_view kLineAfter = "BootGUI=0\r\n";

// What a save of BootGUI=0 must leave of a file that holds BootGUI=1 once:
// that line changed, every other byte as it was. Empty when `found` does
// not hold the line exactly once.
inline std::string SavedOver(std::string found) {
    const std::size_t at = found.find(kLineBefore);
    if (at == std::string::npos || found.find(kLineBefore, at + 1) != std::string::npos)
        return {};
    return found.replace(at, kLineBefore.size(), kLineAfter);
}

// The system file the kernel writes: the typical one, lengthened by comment
// lines of its own to about 5 KB, so that it is not Quorbin's bytes and
// spans clusters on every volume.
inline std::string KernelWrittenText(const std::string& typical) {
    std::string text = typical;
    for (int line = 0; text.size() < 5000; ++line)
        text += ";written by the kernel, line " + std::to_string(line) + "\r\n";
    return text;
}

} // namespace quorbin::test
