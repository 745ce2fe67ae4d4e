// Numbers stored in a byte buffer: little-endian as PC disks keep them (the
// partition table, the FAT structures), big-endian as VHD does. The caller
// keeps `at` + `width` within the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorbin {

inline std::uint32_t ReadLittle(std::span<const char> bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

inline void WriteLittle(std::span<char> bytes, std::size_t at, std::size_t width,
                        std::uint32_t value) {
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::uint32_t ReadBig(std::span<const char> bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// 0x55 0xAA at the end of the first 512 bytes: the mark of a boot sector
// and of a partition table alike.
inline constexpr std::size_t kBootSignatureOffset = 510;
inline constexpr std::uint32_t kBootSignature = 0xAA55;

inline bool HasBootSignature(std::span<const char> sector) {
    return sector.size() >= kBootSignatureOffset + 2 &&
           ReadLittle(sector, kBootSignatureOffset, 2) == kBootSignature;
}

} // namespace quorbin
