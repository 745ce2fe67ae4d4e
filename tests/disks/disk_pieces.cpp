/*
 * Lays out partition tables and FAT boot sectors by setting bytes at fixed offsets in a disk held
 * as a string, with numbers wider than a byte stored low byte first. Nothing here grows the
 * string, so it must already reach the end of the sector being written, and bytes that are not set
 * keep what they held.
 */
#include "disk_pieces.h"

namespace quorbin::test {

namespace {

void PutLittle(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

void PutTable(std::string& disk, std::uint64_t sector, const std::vector<TTableRow>& rows) {
    const std::size_t base = static_cast<std::size_t>(sector * kSectorBytes);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows take 16 bytes each from byte 446, so a fourth ends at 510, where the signature
        // starts; a fifth would run into it.
        const std::size_t at = base + 446 + 16 * i;
        disk[at] = static_cast<char>(rows[i].Status);
        disk[at + 4] = static_cast<char>(rows[i].Type);
        PutLittle(disk, at + 8, rows[i].Start, 4);
        PutLittle(disk, at + 12, rows[i].Count, 4);
    }
    disk[base + 510] = '\x55';
    disk[base + 511] = '\xAA';
}

void PutFatBootSector(std::string& disk, std::uint64_t sector, std::uint32_t sectors) {
    const std::size_t at = static_cast<std::size_t>(sector * kSectorBytes);
    disk[at] = '\xEB';
    disk[at + 1] = '\x3C';
    disk[at + 2] = '\x90';
    PutLittle(disk, at + 11, 512, 2); // bytes per sector
    PutLittle(disk, at + 13, 1, 1);   // sectors per cluster
    PutLittle(disk, at + 14, 1, 2);   // reserved sectors
    PutLittle(disk, at + 16, 2, 1);   // FATs
    PutLittle(disk, at + 17, 512, 2); // root entries
    // A count that does not fit 16 bits is 0 here and goes into the 32-bit field at 32 instead:
    // 70000 sectors give 0 and 70000.
    PutLittle(disk, at + 19, sectors < 0x10000 ? sectors : 0, 2);
    PutLittle(disk, at + 22, 8, 2); // sectors per FAT
    PutLittle(disk, at + 32, sectors < 0x10000 ? 0 : sectors, 4);
    disk[at + 510] = '\x55';
    disk[at + 511] = '\xAA';
}

} // namespace quorbin::test
