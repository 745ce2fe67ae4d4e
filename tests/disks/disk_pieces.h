// The pieces of a partitioned disk (partition tables, FAT boot sectors)
// written by hand into the bytes of a disk held in memory.
#pragma once

#include "memory_disks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorbin::test {

inline constexpr std::uint64_t kSectorBytes = 512;

struct TTableRow {
    std::uint8_t Status = 0; // 0x80 active
    std::uint8_t Type = 0;
    std::uint32_t Start = 0; // sectors, counted as the record that holds the row counts
    std::uint32_t Count = 0;
};

// A partition table (an MBR, or an extended boot record) at `sector`.
void PutTable(std::string& disk, std::uint64_t sector, const std::vector<TTableRow>& rows);
// The boot sector of a FAT16 volume of `sectors` sectors at `sector`.
void PutFatBootSector(std::string& disk, std::uint64_t sector, std::uint32_t sectors);

} // namespace quorbin::test
