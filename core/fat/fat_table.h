// The file allocation table of a FAT volume: entries of 12, 16 or 32 bits
// read lazily through a small cache of blocks of the FAT that DOS reads,
// changed in that cache, and written back to every copy that DOS keeps.
#pragma once

#include "disk.h"

#include <cstdint>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

namespace quorbin {

enum class TFatType { Fat12, Fat16, Fat32 };

// Where the FATs lie and how they are read; checked by the volume before a
// table is made, so that every entry of cluster 0 to ClusterCount + 1 lies
// inside each FAT.
struct TFatGeometry {
    TFatType Type = TFatType::Fat12;
    std::uint64_t VolumeOffset = 0; // in the disk
    std::uint32_t BytesPerSector = 512;
    std::uint32_t FirstFatSector = 0; // in the volume
    std::uint32_t FatSectors = 0;     // of each copy
    std::uint32_t FatCount = 1;
    std::uint32_t ActiveFat = 0; // the copy DOS reads
    bool Mirrored = true;        // every copy is written, not only the active one
    std::uint32_t ClusterCount = 0;
};

// One copy of the FAT as stored, read whole: the bytes of entries 0 to
// ClusterCount + 1, read entry by entry without a second copy in memory.
class TFatCopy {
public:
    // The entry of `cluster` as stored, FAT32's top four bits included.
    std::uint32_t Stored(std::uint32_t cluster) const {
        const char* at = bytes_.data();
        switch (type_) {
        case TFatType::Fat12: {
            const std::uint32_t pair =
                Byte(at, cluster + cluster / 2) | Byte(at, cluster + cluster / 2 + 1) << 8;
            return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
        }
        case TFatType::Fat16:
            return Byte(at, 2 * std::uint64_t{cluster}) | Byte(at, 2 * std::uint64_t{cluster} + 1)
                                                              << 8;
        case TFatType::Fat32:
            break;
        }
        const std::uint64_t first = 4 * std::uint64_t{cluster};
        return Byte(at, first) | Byte(at, first + 1) << 8 | Byte(at, first + 2) << 16 |
               Byte(at, first + 3) << 24;
    }
    // How many entries there are: ClusterCount + 2.
    std::uint32_t Count() const { return count_; }
    // Whether the entries from `first` up to `last` (not included) are the
    // same bytes in both copies.
    bool SameRange(const TFatCopy& other, std::uint32_t first, std::uint32_t last) const;

private:
    friend class TFatTable;
    static std::uint32_t Byte(const char* bytes, std::uint64_t at) {
        return static_cast<std::uint8_t>(bytes[at]);
    }
    std::vector<char> bytes_;
    TFatType type_ = TFatType::Fat12;
    std::uint32_t count_ = 0;
};

class TFatTable {
public:
    TFatTable(TDisk& disk, const TFatGeometry& geometry);

    // The entry of `cluster` (0 to ClusterCount + 1); FAT32's top four bits
    // left out.
    std::error_code Get(std::uint32_t cluster, std::uint32_t& value) const;
    // Changes the entry in the cache; FAT32's top four bits are kept.
    std::error_code Set(std::uint32_t cluster, std::uint32_t value);

    // The changed sectors written to every copy (only the active one when
    // they are not mirrored), the first copy first, each copy from its first
    // changed sector to its last: a chain allocated in ascending order is
    // linked from its head, so that what a cut write leaves of it is still
    // reached from its first cluster.
    std::error_code Commit();
    // Forgets what is cached, written or not: after a failed write the
    // disk's content is not known.
    void Discard() const;

    // `count` free clusters (entry 0 in the FAT DOS reads), in ascending
    // order, looked for from `hint` onwards and then from the start; ENOSPC
    // when there are not so many.
    std::error_code FindFree(std::uint32_t count, std::uint32_t hint,
                             std::vector<std::uint32_t>& found) const;

    // Every entry of copy `copy`.
    std::error_code ReadCopy(std::uint32_t copy, TFatCopy& entries) const;
    // The copies that are kept: every one when mirrored, else the active one.
    std::vector<std::uint32_t> KeptCopies() const;
    // An entry as stored, without FAT32's reserved top bits.
    std::uint32_t Value(std::uint32_t stored) const;
    // The FAT sectors that hold a cluster's entry (a FAT12 entry may lie
    // across two): the first and the last, counted in the FAT.
    std::pair<std::uint64_t, std::uint64_t> EntrySectors(std::uint32_t cluster) const;

    // How many writes this table has sent to the disk, failed ones too.
    std::uint64_t Writes() const { return writes_; }

    std::uint32_t EndOfChain() const;
    bool IsEndOfChain(std::uint32_t value) const;
    bool IsBad(std::uint32_t value) const;
    // A cluster that holds data: 2 to ClusterCount + 1.
    bool IsDataCluster(std::uint32_t value) const {
        return value >= 2 && value - 2 < geometry_.ClusterCount;
    }

private:
    struct TBlock {
        std::vector<char> Bytes;
        std::vector<bool> DirtySectors;
    };

    std::uint64_t CopyOffset(std::uint32_t copy) const; // in the disk
    std::uint64_t FatBytes() const;
    std::uint64_t EntryOffset(std::uint32_t cluster) const;
    std::error_code Block(std::uint64_t offset, TBlock*& block) const;
    std::error_code GetByte(std::uint64_t offset, std::uint8_t& byte) const;
    std::error_code SetByte(std::uint64_t offset, std::uint8_t byte);

    TDisk& disk_;
    TFatGeometry geometry_;
    std::uint64_t blockBytes_;
    mutable std::map<std::uint64_t, TBlock> blocks_; // by the block's first byte in the FAT
    std::uint64_t writes_ = 0;
};

} // namespace quorbin
