// Disks for the tests, held in memory: a disk made of a string, and the
// pieces of a partitioned disk (partition tables, FAT boot sectors) written
// into one by hand.
#pragma once

#include "disk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorbin::test {

inline constexpr std::uint64_t kSectorBytes = 512;

class TMemoryDisk : public TDisk {
public:
    explicit TMemoryDisk(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::error_code Read(std::uint64_t offset, std::span<char> bytes) const override;
    std::error_code Write(std::uint64_t offset, std::span<const char> bytes) override;
    std::error_code Flush() override { return {}; }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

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
