// Where the boot volume lies in a disk image: the container format around
// the disk's bytes, the MBR partition table, the FAT boot sector. Only reads
// bytes handed to it; the image file itself is opened elsewhere.
#pragma once

#include "disk.h"
#include "image_access.h"
#include "image_formats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorbin {

inline constexpr std::uint64_t kSectorSize = 512;

// The format from the image's first sector and its last 512 bytes (a VHD's
// footer); anything not recognised is a raw disk.
TImageFormat DetectImageFormat(std::string_view firstSector, std::string_view lastSector);

// Whether a VMDK's first sector is the header of a streamOptimized one:
// compressed grains, which QEMU reads but cannot rewrite in place.
bool IsStreamOptimizedVmdk(std::string_view firstSector);

// A FAT volume in the disk: where it starts and how many bytes it spans, as
// its boot sector says.
struct TFatVolume {
    std::uint64_t Offset = 0;
    std::uint64_t Length = 0;
    int Partition = 0; // 1-4 primary, 5 on logical, 0 for a disk without a partition table
    bool Active = false;
};

// Whether a sector is the boot sector of a FAT volume, and the volume's
// length in bytes when it is.
std::optional<std::uint64_t> FatVolumeLength(std::string_view bootSector);

// An entry of the disk's partition table, as the listing of partitions
// shows it.
struct TTablePartition {
    int Number = 0; // 1-4 primary, 5 on logical
    std::uint8_t Type = 0;
    bool Active = false;
    bool Extended = false;    // the primary entry whose records hold the logical partitions
    std::uint64_t Offset = 0; // in bytes, from the disk's start
    std::uint64_t Length = 0;
};

// What a disk holds: one FAT volume without a partition table (a floppy),
// or the partitions of its table, primaries then logicals in the order of
// their numbers.
struct TDiskLayout {
    std::optional<std::uint64_t> UnpartitionedVolume; // the volume's length in bytes
    std::vector<TTablePartition> Partitions;
};

// The disk's layout, every partition of the table whatever its type; or the
// refusal the open gives, in its words, for a disk that is neither (too
// short, no partition table, GPT, no partition at all). Reads only.
std::variant<TDiskLayout, std::string> ReadDiskLayout(const TDisk& disk,
                                                      const std::string& diskName);

// The common name of a partition type byte ("FAT16B", "Linux swap"); empty
// for a type without one here.
std::string_view PartitionTypeName(std::uint8_t type);
// Whether partitions of this type hold a FAT volume that the finder opens.
bool IsFatPartitionType(std::uint8_t type);

// The FAT volumes of a disk that may hold the system file, the active
// partition first, then in the order of their numbers (1-4 primary, 5 on
// logical); or what is wrong, naming the disk as `diskName`. A FAT partition
// that is damaged is passed over when others are found. With `partition`
// given, only that one, and it must be a sound FAT partition. Disks that
// hold no FAT volume are all refused alike: "… is not a FAT disk: why".
// For writing, the whole partition table is checked first: a partition
// that overlaps another, the partition table or an extended boot record,
// or that reaches past the end of the disk, refuses the disk ("partition 2
// of 'x.img' overlaps partition 1"), as a save into one partition could
// land in another. Reading such a disk does no harm and is let be.
std::variant<std::vector<TFatVolume>, std::string> FindFatVolumes(const TDisk& disk,
                                                                  std::optional<int> partition,
                                                                  const std::string& diskName,
                                                                  TImageAccess access);

} // namespace quorbin
