#include "disk_image_layout.h"

#include <array>

namespace quorbin {

namespace {

constexpr std::size_t kBootSignatureOffset = 510;
constexpr std::size_t kPartitionTableOffset = 446;
constexpr std::size_t kPartitionEntrySize = 16;
constexpr int kPrimaryPartitions = 4;
constexpr int kFirstLogicalPartition = 5;
// A chain of extended boot records longer than this is a loop or garbage.
constexpr int kMaxLogicalPartitions = 128;
constexpr std::uint8_t kActiveFlag = 0x80;

// FAT12, FAT16 under 32 MB, FAT16, FAT32, FAT32 LBA, FAT16 LBA.
constexpr std::array<std::uint8_t, 6> kFatPartitionTypes = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};
// CHS, LBA and Linux's extended partitions.
constexpr std::array<std::uint8_t, 3> kExtendedPartitionTypes = {0x05, 0x0F, 0x85};

constexpr std::string_view kVhdCookie = "conectix";
constexpr std::size_t kVhdDiskTypeOffset = 60;
constexpr std::uint32_t kVhdFixedDisk = 2;
constexpr std::string_view kQcowMagic = "QFI\xfb";
constexpr std::size_t kVdiSignatureOffset = 0x40;
constexpr std::uint32_t kVdiSignature = 0xbeda107f;
constexpr std::string_view kVmdkSparseMagic = "KDMV";
constexpr std::string_view kVmdkDescriptor = "# Disk DescriptorFile";
constexpr std::string_view kVhdxMagic = "vhdxfile";

std::uint32_t Little(std::string_view bytes, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

std::uint32_t Big32(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

bool HasBootSignature(std::string_view sector) {
    return sector.size() >= kSectorSize && static_cast<std::uint8_t>(sector[510]) == 0x55 &&
           static_cast<std::uint8_t>(sector[kBootSignatureOffset + 1]) == 0xAA;
}

template <std::size_t N> bool IsOneOf(std::uint8_t type, const std::array<std::uint8_t, N>& set) {
    for (std::uint8_t member : set)
        if (member == type)
            return true;
    return false;
}

struct TPartitionEntry {
    std::uint8_t Status = 0;
    std::uint8_t Type = 0;
    std::uint64_t Start = 0; // in sectors
    std::uint64_t Count = 0;
};

TPartitionEntry EntryAt(std::string_view sector, int slot) {
    const std::size_t at =
        kPartitionTableOffset + static_cast<std::size_t>(slot) * kPartitionEntrySize;
    return {static_cast<std::uint8_t>(sector[at]), static_cast<std::uint8_t>(sector[at + 4]),
            Little(sector, at + 8, 4), Little(sector, at + 12, 4)};
}

struct TPartition {
    int Number = 0;
    TPartitionEntry Entry; // Start counted from the disk's first sector
};

// The partition table's entries, primaries then logicals; or what is wrong.
std::variant<std::vector<TPartition>, std::string> ReadPartitionTable(const TReadDisk& read,
                                                                      std::string_view mbr) {
    std::vector<TPartition> partitions;
    std::optional<TPartitionEntry> extended;
    for (int slot = 0; slot < kPrimaryPartitions; ++slot) {
        TPartitionEntry entry = EntryAt(mbr, slot);
        if (entry.Type == 0)
            continue;
        if (entry.Status != 0 && entry.Status != kActiveFlag)
            return std::string("has no valid partition table");
        if (IsOneOf(entry.Type, kExtendedPartitionTypes) && !extended)
            extended = entry;
        partitions.push_back({slot + 1, entry});
    }
    if (partitions.empty())
        return std::string("has no valid partition table");
    if (!extended)
        return partitions;

    // Each extended boot record holds one logical partition, counted from
    // itself, and the next record, counted from the extended partition.
    std::uint64_t record = extended->Start;
    for (int number = kFirstLogicalPartition;
         number < kFirstLogicalPartition + kMaxLogicalPartitions; ++number) {
        const std::string sector = read(record * kSectorSize, kSectorSize);
        if (!HasBootSignature(sector))
            break;
        TPartitionEntry logical = EntryAt(sector, 0);
        if (logical.Type != 0) {
            logical.Start += record;
            partitions.push_back({number, logical});
        }
        const TPartitionEntry next = EntryAt(sector, 1);
        if (next.Type == 0 || next.Start == 0)
            break;
        record = extended->Start + next.Start;
    }
    return partitions;
}

std::string PartitionName(int number, const std::string& diskName) {
    return "partition " + std::to_string(number) + " of " + diskName;
}

} // namespace

std::string_view FormatName(TImageFormat format) {
    switch (format) {
    case TImageFormat::Raw:
        return "raw";
    case TImageFormat::FixedVhd:
        return "fixed VHD";
    case TImageFormat::DynamicVhd:
        return "dynamic VHD";
    case TImageFormat::Qcow2:
        return "qcow2";
    case TImageFormat::Vdi:
        return "VDI";
    case TImageFormat::Vmdk:
        return "VMDK";
    case TImageFormat::Vhdx:
        return "VHDX";
    }
    return "raw";
}

std::string_view QemuDriverName(TImageFormat format) {
    switch (format) {
    case TImageFormat::Raw:
        return "raw";
    case TImageFormat::FixedVhd:
    case TImageFormat::DynamicVhd:
        return "vpc";
    case TImageFormat::Qcow2:
        return "qcow2";
    case TImageFormat::Vdi:
        return "vdi";
    case TImageFormat::Vmdk:
        return "vmdk";
    case TImageFormat::Vhdx:
        return "vhdx";
    }
    return "raw";
}

TImageFormat DetectImageFormat(std::string_view firstSector, std::string_view lastSector) {
    if (firstSector.starts_with(kQcowMagic))
        return TImageFormat::Qcow2;
    if (firstSector.starts_with(kVhdxMagic))
        return TImageFormat::Vhdx;
    if (firstSector.starts_with(kVmdkSparseMagic) || firstSector.starts_with(kVmdkDescriptor))
        return TImageFormat::Vmdk;
    if (firstSector.size() >= kVdiSignatureOffset + 4 &&
        Little(firstSector, kVdiSignatureOffset, 4) == kVdiSignature)
        return TImageFormat::Vdi;
    // A dynamic VHD starts with a copy of its footer; a fixed one has only
    // the footer, after the disk's bytes.
    if (firstSector.starts_with(kVhdCookie))
        return TImageFormat::DynamicVhd;
    if (lastSector.size() == kSectorSize && lastSector.starts_with(kVhdCookie))
        return Big32(lastSector, kVhdDiskTypeOffset) == kVhdFixedDisk ? TImageFormat::FixedVhd
                                                                      : TImageFormat::DynamicVhd;
    return TImageFormat::Raw;
}

std::optional<std::uint64_t> FatVolumeLength(std::string_view sector) {
    if (!HasBootSignature(sector))
        return std::nullopt;
    const auto jump = static_cast<std::uint8_t>(sector[0]);
    if (jump != 0xEB && jump != 0xE9)
        return std::nullopt;
    const std::uint32_t bytesPerSector = Little(sector, 11, 2);
    const std::uint32_t sectorsPerCluster = Little(sector, 13, 1);
    const std::uint32_t reservedSectors = Little(sector, 14, 2);
    const std::uint32_t fats = Little(sector, 16, 1);
    std::uint32_t totalSectors = Little(sector, 19, 2);
    if (totalSectors == 0)
        totalSectors = Little(sector, 32, 4);
    std::uint32_t fatSectors = Little(sector, 22, 2);
    if (fatSectors == 0)
        fatSectors = Little(sector, 36, 4);
    const bool sectorSizeValid = bytesPerSector == 512 || bytesPerSector == 1024 ||
                                 bytesPerSector == 2048 || bytesPerSector == 4096;
    const bool clusterValid = sectorsPerCluster != 0 && sectorsPerCluster <= 128 &&
                              (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
    if (!sectorSizeValid || !clusterValid || reservedSectors == 0 || fats == 0 || fats > 2 ||
        fatSectors == 0 || totalSectors <= reservedSectors + fats * fatSectors)
        return std::nullopt;
    return std::uint64_t{totalSectors} * bytesPerSector;
}

std::variant<std::vector<TFatVolume>, std::string> FindFatVolumes(const TReadDisk& read,
                                                                  std::uint64_t diskSize,
                                                                  std::optional<int> partition,
                                                                  const std::string& diskName) {
    const std::string first = read(0, kSectorSize);
    if (first.size() < kSectorSize)
        return diskName + " is too small to be a disk";

    // A floppy or a superfloppy: the disk is one volume, no partition table.
    if (std::optional<std::uint64_t> length = FatVolumeLength(first)) {
        if (partition)
            return diskName + " has no partition table: it is one FAT volume, give no partition";
        if (*length > diskSize)
            return "the FAT volume of " + diskName + " reaches past the end of the image";
        return std::vector<TFatVolume>{{0, *length, 0, false}};
    }
    if (!HasBootSignature(first))
        return diskName + " is not a FAT disk: neither a partition table nor a FAT boot sector";

    auto table = ReadPartitionTable(read, first);
    if (std::string* error = std::get_if<std::string>(&table))
        return diskName + " is not a FAT disk: it " + *error;
    std::vector<TFatVolume> volumes;
    for (const TPartition& found : std::get<std::vector<TPartition>>(table)) {
        if (partition && found.Number != *partition)
            continue;
        const std::string name = PartitionName(found.Number, diskName);
        if (!IsOneOf(found.Entry.Type, kFatPartitionTypes)) {
            if (partition)
                return name + " is not a FAT partition";
            continue;
        }
        const std::uint64_t start = found.Entry.Start * kSectorSize;
        const std::uint64_t size = found.Entry.Count * kSectorSize;
        if (start + size > diskSize)
            return name + " reaches past the end of the image";
        std::optional<std::uint64_t> length = FatVolumeLength(read(start, kSectorSize));
        if (!length)
            return name + " has a damaged boot sector";
        if (*length > size)
            return "the FAT volume in " + name + " is larger than its partition";
        TFatVolume volume{start, *length, found.Number, found.Entry.Status == kActiveFlag};
        // The active partition is the one the machine boots from.
        if (volume.Active)
            volumes.insert(volumes.begin(), volume);
        else
            volumes.push_back(volume);
    }
    if (partition && volumes.empty())
        return diskName + " has no partition " + std::to_string(*partition);
    if (volumes.empty())
        return diskName + " has no FAT partition";
    return volumes;
}

} // namespace quorbin
