// Opening the boot volume of a disk image as the root of a Windows drive.
#pragma once

#include "drive_files.h"
#include "fat_table.h"
#include "image_lock.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorbin {

// Whether the file starts like a disk image that this program could open: a
// container format it knows, a partition table or a FAT boot sector. Reads
// the first sector only; writes nothing.
bool LooksLikeDiskImage(const std::filesystem::path& image);

// The refusal of a volume to be written whose check found `damage`.
std::string DamagedVolumeMessage(const std::string& where, const std::string& damage);

// The FAT volume of `image` whose root holds `systemFile`: with
// `partition`, that partition; else the active FAT partition, else the first
// FAT partition holding it; an image without a partition table is the
// volume itself. For reading only, or for reading and writing: then the
// image stays held against other writers while the returned files live. On
// failure, a message naming the image; nothing has been written.
std::variant<std::unique_ptr<TDriveFiles>, std::string>
OpenDiskImage(const std::filesystem::path& image, std::optional<int> partition, TImageAccess access,
              std::string_view systemFile);

enum class TSystemFilePresence {
    NoVolume,   // no FAT volume to look in
    Missing,    // the root does not hold it
    Held,       // the root holds it
    Waiting,    // only the complete new one a killed save of an older kind left waiting
    Unreadable, // the root could not be read
};

// One partition of an image as the listing shows it, or the one volume of an
// image without a partition table.
struct TListedPartition {
    int Number = 0; // as --partition counts them; 0 for a disk without a partition table
    std::optional<std::uint8_t> Type; // the partition table's type byte
    bool Active = false;
    bool Extended = false;    // the partition that holds the logical ones
    std::uint64_t Length = 0; // in bytes, as the table says; the volume's own without a table
    // The FAT type that the volume's own boot sector gives, when its fields
    // make a usable volume.
    std::optional<TFatType> FatType;
    // Why the partition holds no volume that the open would take: "none" (no
    // FAT boot sector in a partition of another type), "damaged: …" or
    // "unreadable: …"; empty when it is sound or the extended partition.
    std::string NoFatVolume;
    std::string Label; // of the root's volume-label entry; empty when none
    TSystemFilePresence SystemFile = TSystemFilePresence::NoVolume;
    bool Opened = false; // the one OpenDiskImage takes without a partition number
};

struct TPartitionListing {
    std::vector<TListedPartition> Partitions; // the table's order: primaries, then logicals
    std::string NoneOpened; // when none is opened, the open's refusal, which says why
};

// Every partition of `image`, whatever its type, with what its volume holds
// and which one OpenDiskImage opens without a partition number, chosen by
// the same code. Reads only, holding the image as --show does. A disk that
// is not one (too short, no partition table, GPT, no partition at all) is
// refused in the open's words.
std::variant<TPartitionListing, std::string>
ListDiskImagePartitions(const std::filesystem::path& image, std::string_view systemFile);

} // namespace quorbin
