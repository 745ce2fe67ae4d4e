// Direct changes to a test volume's bytes, as a damaged or hostile image
// would carry them: FAT entries, directory entries, boot sector fields.
// Read with fixed field offsets of their own, apart from the code under test.
#pragma once

#include "tool_volumes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorbin::test {

// Boot sector fields, by their place in the sector.
enum class TBootField : std::size_t {
    BytesPerSector = 11,
    SectorsPerCluster = 13,
    ReservedSectors = 14,
    FatCount = 16,
    RootEntryCount = 17,
    TotalSectors16 = 19,
    FatSectors16 = 22,
    TotalSectors32 = 32,
    FatSectors32 = 36,
    ExtendedFlags = 40,
    RootCluster = 44,
    FsInfoSector = 48,
    BackupBootSector = 50,
    Signature = 510,
};

// The 11-byte stored form of an 8.3 name: "WIN.INI" -> "WIN     INI".
std::string StoredName(std::string_view name);

class TVolumeSurgery {
public:
    TVolumeSurgery(TToolVolume& volume, int fatBits);
    TToolVolume& Volume() { return volume_; }

    std::uint32_t Boot(TBootField field, std::size_t width) const;
    void SetBoot(TBootField field, std::size_t width, std::uint32_t value);

    std::uint32_t FatEntry(std::uint32_t cluster, int copy = 0) const;
    // In every copy, or only in `copy`.
    void SetFatEntry(std::uint32_t cluster, std::uint32_t value, int copy = -1);
    // FAT32's whole 32-bit entry, its four reserved top bits too.
    std::uint32_t Fat32RawEntry(std::uint32_t cluster, int copy = 0) const;
    void SetFat32RawEntry(std::uint32_t cluster, std::uint32_t value, int copy);
    std::uint64_t FatBytes() const;          // of one copy
    std::uint64_t FatOffset(int copy) const; // in the disk

    // A root entry found by its stored 11-byte name ("MSDOS   SYS"), looked
    // for in the first sector-run of the root (the fixed region, or FAT32's
    // first cluster).
    std::uint64_t EntryOffset(std::string_view storedName) const; // in the disk, 0 if missing
    // Where a slot of the root lies in the disk, following FAT32's chain; 0
    // past the root's end.
    std::uint64_t RootSlotOffset(std::size_t slot) const;
    // A plain file's entry written into a slot of the root.
    void SetRootSlot(std::size_t slot, std::string_view storedName, std::uint32_t startCluster,
                     std::uint32_t size);
    std::uint32_t StartCluster(std::string_view storedName) const;
    std::uint32_t Size(std::string_view storedName) const;
    void SetStartCluster(std::string_view storedName, std::uint32_t cluster);
    void SetSize(std::string_view storedName, std::uint32_t size);
    // The clusters of a file's chain, as far as its size reaches.
    std::vector<std::uint32_t> Chain(std::string_view storedName) const;

    std::uint32_t ClusterBytes() const;
    std::uint64_t ClusterOffset(std::uint32_t cluster) const; // in the disk
    std::uint32_t ClusterCount() const;
    std::uint32_t FreeClusters() const; // entries 0 in the first FAT
    std::uint32_t FsInfoFreeCount() const;
    void SetFsInfoFreeCount(std::uint32_t count);
    // FAT32's hint of where free clusters start, which mtools allocates from.
    void SetFsInfoNextFree(std::uint32_t cluster);

    // Entries anywhere in the tree, by a path of 8.3 names as mtools takes
    // them ("WINDOWS/SYSTEM/WIN.INI"), each folder read through its own chain.
    std::uint64_t PathEntryOffset(std::string_view path) const; // in the disk, 0 if missing
    std::uint32_t PathStartCluster(std::string_view path) const;
    void SetPathStartCluster(std::string_view path, std::uint32_t cluster);
    // A file's or a folder's chain followed to its end mark, whatever its
    // size says; it stops at a cluster seen before or outside the volume.
    std::vector<std::uint32_t> PathChain(std::string_view path) const;

    // This FAT type's end-of-chain and bad-cluster marks.
    std::uint32_t EndMark() const;
    std::uint32_t BadMark() const;
    // The lowest `count` free clusters (of the first FAT).
    std::vector<std::uint32_t> FreeClusterList(std::uint32_t count) const;

    // Where each slot of the root lies in the disk, in order.
    std::vector<std::uint64_t> RootSlots() const;
    // A directory entry written straight into the slot at `at`, as a
    // crafted image holds it.
    void WriteEntry(std::uint64_t at, std::string_view storedName, std::uint8_t attributes,
                    std::uint32_t cluster, std::uint32_t size);
    // FAT32's root made `clusters` long, taking the free clusters after its
    // last one, each filled with zeros.
    void GrowRoot(std::uint32_t clusters);

private:
    // The runs of bytes of a folder: the root's (cluster 0) or a subfolder's.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> FolderRuns(std::uint32_t cluster) const;
    std::uint64_t FindInFolder(std::uint32_t cluster, std::string_view storedName) const;
    std::uint64_t FsInfoOffset() const;
    std::uint32_t Little(std::uint64_t at, std::size_t width) const;
    void SetLittle(std::uint64_t at, std::size_t width, std::uint32_t value);
    // The root's runs of bytes in the disk: the fixed region, or FAT32's clusters.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> RootRuns() const;

    TToolVolume& volume_;
    int fatBits_;
};

} // namespace quorbin::test
