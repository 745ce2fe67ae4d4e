// A FAT volume's root directory held in memory: its 32-byte slots, where
// each lies on the volume, which ones are live entries and which long-name
// entries belong to them.
#pragma once

#include "fat_layout.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorbin {

// The root's bytes in segments that lie apart on the volume: the one fixed
// region of FAT12/16, or FAT32's clusters in chain order.
struct TRootDirectory {
    std::vector<char> Bytes;                   // whole sectors of every segment, in order
    std::uint64_t SegmentBytes = 0;            // a multiple of the sector size
    std::vector<std::uint64_t> SegmentOffsets; // of each segment, in the volume
    std::vector<std::uint32_t> Clusters;       // FAT32's chain; empty for a fixed region
    std::size_t SlotCount = 0;                 // FAT12/16 may leave a sector's end unused

    // Where a slot lies in the volume.
    std::uint64_t SlotOffset(std::size_t slot) const;
    TDirectoryEntry Entry(std::size_t slot) const;
    void Store(std::size_t slot, const TDirectoryEntry& entry);
    void MarkDeleted(std::size_t slot);
    void MarkEnd(std::size_t slot);
    // The bytes of the sector that holds a slot, and where it lies in the volume.
    std::span<const char> SectorOf(std::size_t slot, std::uint32_t sectorBytes,
                                   std::uint64_t& volumeOffset) const;
};

// A file, folder or volume label of the root, with the long-name entries
// that name it.
struct TRootEntry {
    std::size_t Slot = 0;
    TDirectoryEntry Entry;
    std::vector<std::size_t> LongNameSlots;
};

// The live entries, in order, up to the end mark.
std::vector<TRootEntry> LiveEntries(const TRootDirectory& root);

// Up to `count` slots that new entries may take, in order: deleted ones
// before the end mark, then the end mark and the slots after it.
std::vector<std::size_t> FreeSlots(const TRootDirectory& root, std::size_t count);

} // namespace quorbin
