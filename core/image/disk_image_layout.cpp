#include "disk_image_layout.h"

#include "byte_fields.h"
#include "fat_layout.h"

#include <algorithm>
#include <array>

namespace quorbin {

namespace {

// Four entries of 16 bytes from here end at 510, where the boot signature begins.
constexpr std::size_t kPartitionTableOffset = 446;
constexpr std::size_t kPartitionEntrySize = 16;
constexpr int kPrimaryPartitions = 4;
// Primaries are numbered by slot, 1 to 4, used or not, so the first logical partition is 5 even on
// a disk with a single primary.
constexpr int kFirstLogicalPartition = 5;
// A chain of extended boot records longer than this is a loop or garbage.
constexpr std::size_t kMaxLogicalPartitions = 128;
constexpr std::uint8_t kActiveFlag = 0x80;
// The one entry of the MBR that stands guard over a GPT disk.
constexpr std::uint8_t kGptProtectiveType = 0xEE;

// The partition types with a name of their own in the listing, and which of
// them hold a FAT volume or the logical partitions.
enum class TPartitionKind { Fat, Extended, Other };
struct TPartitionTypeRow {
    std::uint8_t Type;
    std::string_view Name;
    TPartitionKind Kind;
};
constexpr std::array<TPartitionTypeRow, 12> kPartitionTypes{{
    {0x01, "FAT12", TPartitionKind::Fat},
    {0x04, "FAT16", TPartitionKind::Fat}, // under 32 MB
    {0x06, "FAT16B", TPartitionKind::Fat},
    {0x0B, "FAT32", TPartitionKind::Fat},
    {0x0C, "FAT32 LBA", TPartitionKind::Fat},
    {0x0E, "FAT16 LBA", TPartitionKind::Fat},
    {0x05, "extended", TPartitionKind::Extended},
    {0x0F, "extended LBA", TPartitionKind::Extended},
    {0x85, "Linux extended", TPartitionKind::Extended},
    {0x07, "NTFS/exFAT", TPartitionKind::Other},
    {0x82, "Linux swap", TPartitionKind::Other},
    {0x83, "Linux", TPartitionKind::Other},
}};

TPartitionKind KindOf(std::uint8_t type) {
    for (const TPartitionTypeRow& row : kPartitionTypes)
        if (row.Type == type)
            return row.Kind;
    return TPartitionKind::Other;
}

constexpr std::string_view kVhdCookie = "conectix";
constexpr std::size_t kVhdDiskTypeOffset = 60;
constexpr std::uint32_t kVhdFixedDisk = 2;
constexpr std::string_view kQcowMagic = "QFI\xfb";
constexpr std::size_t kVdiSignatureOffset = 0x40;
constexpr std::uint32_t kVdiSignature = 0xbeda107f;
constexpr std::string_view kVmdkSparseMagic = "KDMV";
constexpr std::string_view kVmdkDescriptor = "# Disk DescriptorFile";
// Fields of a VMDK's sparse extent header (little-endian).
constexpr std::size_t kVmdkFlagsOffset = 8;
constexpr std::size_t kVmdkCompressAlgorithmOffset = 77;
constexpr std::uint32_t kVmdkCompressedGrains = 1u << 16;
constexpr std::uint32_t kVmdkDeflate = 1;
constexpr std::string_view kVhdxMagic = "vhdxfile";

// The table keeps start and count in 32 bits. They are widened to 64 here so that adding a
// record's position or multiplying by the sector size cannot overflow.
struct TPartitionEntry {
    std::uint8_t Status = 0;
    std::uint8_t Type = 0;
    std::uint64_t Start = 0; // in sectors
    std::uint64_t Count = 0;
};

// Fields of a 16-byte partition table entry.
constexpr std::size_t kEntryStatusOffset = 0;
constexpr std::size_t kEntryTypeOffset = 4;
constexpr std::size_t kEntryStartOffset = 8;
constexpr std::size_t kEntryCountOffset = 12;

// Slots run from 0 to 3, and the sector must be a full one. Slot 1 begins at 446 + 16 = 462, so
// its type is at 466 and its start at 470.
TPartitionEntry EntryAt(std::string_view sector, int slot) {
    const std::size_t at =
        kPartitionTableOffset + static_cast<std::size_t>(slot) * kPartitionEntrySize;
    return {static_cast<std::uint8_t>(ReadLittle(sector, at + kEntryStatusOffset, 1)),
            static_cast<std::uint8_t>(ReadLittle(sector, at + kEntryTypeOffset, 1)),
            ReadLittle(sector, at + kEntryStartOffset, 4),
            ReadLittle(sector, at + kEntryCountOffset, 4)};
}

struct TPartition {
    int Number = 0;
    TPartitionEntry Entry; // Start counted from the disk's first sector
    bool Extended = false; // the primary entry whose records hold the logical partitions
};

// An extended boot record read on the way, and the logical partition it
// holds (0 for none).
struct TBootRecord {
    std::uint64_t Sector = 0;
    int Holds = 0;
};

struct TPartitionTable {
    std::vector<TPartition> Partitions; // primaries, then logicals
    std::vector<TBootRecord> Records;
};

// Sector `sector` of the disk; empty when the disk ends before it.
std::variant<std::string, std::error_code> ReadSector(const TDisk& disk, std::uint64_t sector) {
    // The division leaves out a partial sector at the end: with 512-byte sectors a disk of 1000
    // bytes has sector 0 only. Reading past the end gives an empty string, not an error, so
    // callers must check for it or pass it to a test that fails on short input.
    if (sector >= disk.Size() / kSectorSize)
        return std::string();
    std::string bytes(kSectorSize, '\0');
    if (std::error_code error = disk.Read(sector * kSectorSize, bytes))
        return error;
    return bytes;
}

// The partition table's entries, primaries then logicals; or what is wrong.
std::variant<TPartitionTable, std::string> ReadPartitionTable(const TDisk& disk,
                                                              std::string_view mbr) {
    TPartitionTable table;
    std::vector<TPartition>& partitions = table.Partitions;
    std::optional<TPartitionEntry> extended;
    for (int slot = 0; slot < kPrimaryPartitions; ++slot) {
        TPartitionEntry entry = EntryAt(mbr, slot);
        if (entry.Type == 0)
            continue;
        if (entry.Status != 0 && entry.Status != kActiveFlag)
            return std::string("it has no valid partition table");
        const bool holdsLogicals = KindOf(entry.Type) == TPartitionKind::Extended && !extended;
        if (holdsLogicals)
            extended = entry;
        partitions.push_back({slot + 1, entry, holdsLogicals});
    }
    if (partitions.empty())
        return std::string("it has no valid partition table");
    if (!extended)
        return table;

    // Each extended boot record holds one logical partition, counted from
    // the record itself, and the link to the next record, counted from the
    // extended partition. A record without a partition takes no number.
    std::uint64_t record = extended->Start;
    std::vector<std::uint64_t> visited;
    int number = kFirstLogicalPartition;
    while (visited.size() < kMaxLogicalPartitions &&
           std::find(visited.begin(), visited.end(), record) == visited.end()) {
        visited.push_back(record);
        auto read = ReadSector(disk, record);
        if (std::error_code* error = std::get_if<std::error_code>(&read))
            return "it cannot be read: " + error->message();
        const std::string& sector = std::get<std::string>(read);
        if (!HasBootSignature(sector))
            break;
        TPartitionEntry logical = EntryAt(sector, 0);
        TBootRecord found{record, 0};
        if (logical.Type != 0 && logical.Count != 0) {
            logical.Start += record;
            found.Holds = number;
            partitions.push_back({number++, logical, false});
        }
        table.Records.push_back(found);
        const TPartitionEntry next = EntryAt(sector, 1);
        if (KindOf(next.Type) != TPartitionKind::Extended || next.Start == 0)
            break;
        record = extended->Start + next.Start;
    }
    return table;
}

std::string PartitionName(int number, const std::string& diskName) {
    return "partition " + std::to_string(number) + " of " + diskName;
}

// Why the table lets a write into one partition land in another place the
// disk needs: a partition over another, over the partition table or an
// extended boot record, or past the disk's end; nothing when it is sound.
// The extended partition holds its logical partitions and their records by
// design: only its overlaps with the others count.
std::optional<std::string> TableOverlap(const TPartitionTable& table, std::uint64_t diskSectors,
                                        const std::string& diskName) {
    struct TSpan {
        std::uint64_t Start = 0;
        std::uint64_t End = 0;
        bool Overlaps(const TSpan& other) const { return Start < other.End && other.Start < End; }
    };
    auto spanOf = [](const TPartition& partition) {
        return TSpan{partition.Entry.Start, partition.Entry.Start + partition.Entry.Count};
    };
    const std::vector<TPartition>& partitions = table.Partitions;
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        const TPartition& partition = partitions[i];
        if (partition.Entry.Count == 0)
            continue; // an entry that takes no sector
        const TSpan span = spanOf(partition);
        const std::string name = PartitionName(partition.Number, diskName);
        if (span.End > diskSectors)
            return name + " reaches past the end of the image";
        if (span.Overlaps({0, 1}))
            return name + " overlaps the partition table";
        const bool logical = partition.Number >= kFirstLogicalPartition;
        for (std::size_t j = 0; j < i; ++j) {
            const TPartition& earlier = partitions[j];
            if (earlier.Entry.Count == 0 || (logical && earlier.Extended))
                continue;
            if (span.Overlaps(spanOf(earlier)))
                return name + " overlaps partition " + std::to_string(earlier.Number);
        }
        if (partition.Extended)
            continue;
        for (const TBootRecord& record : table.Records)
            if (span.Overlaps({record.Sector, record.Sector + 1}))
                return name + " overlaps the extended boot record" +
                       (record.Holds != 0 ? " of partition " + std::to_string(record.Holds)
                                          : " at sector " + std::to_string(record.Sector));
    }
    return std::nullopt;
}

// What the first sector says the disk is: one FAT volume without a
// partition table (a floppy or a superfloppy), or the partition table read
// whole; or why it is neither, naming the disk.
struct TLayoutRead {
    std::optional<std::uint64_t> UnpartitionedVolume; // the volume's length in bytes
    TPartitionTable Table;
};

std::variant<TLayoutRead, std::string> ReadLayout(const TDisk& disk, const std::string& diskName) {
    const std::string notFat = diskName + " is not a FAT disk: ";
    auto read = ReadSector(disk, 0);
    if (std::error_code* error = std::get_if<std::error_code>(&read))
        return "Unable to read " + diskName + ": " + error->message();
    const std::string& first = std::get<std::string>(read);
    if (first.empty())
        return notFat + "it is shorter than one sector";
    if (std::optional<std::uint64_t> length = FatVolumeLength(first))
        return TLayoutRead{length, {}};
    if (!HasBootSignature(first))
        return notFat + "neither a partition table nor a FAT boot sector";
    for (int slot = 0; slot < kPrimaryPartitions; ++slot)
        if (EntryAt(first, slot).Type == kGptProtectiveType)
            return diskName +
                   " has a GPT partition table, which Windows 95, 98 and ME cannot start from: "
                   "only a disk with an MBR partition table can hold their system";
    auto readTable = ReadPartitionTable(disk, first);
    if (std::string* error = std::get_if<std::string>(&readTable))
        return notFat + *error;
    return TLayoutRead{std::nullopt, std::move(std::get<TPartitionTable>(readTable))};
}

} // namespace

// Marks in the first sector are tried before the footer in the last one. Raw means only that no
// mark was found, not that the bytes are a disk. A caller without the last sector may pass it
// empty, but then a fixed VHD comes out as raw.
TImageFormat DetectImageFormat(std::string_view firstSector, std::string_view lastSector) {
    if (firstSector.starts_with(kQcowMagic))
        return TImageFormat::Qcow2;
    if (firstSector.starts_with(kVhdxMagic))
        return TImageFormat::Vhdx;
    if (firstSector.starts_with(kVmdkSparseMagic) || firstSector.starts_with(kVmdkDescriptor))
        return TImageFormat::Vmdk;
    if (firstSector.size() >= kVdiSignatureOffset + 4 &&
        ReadLittle(firstSector, kVdiSignatureOffset, 4) == kVdiSignature)
        return TImageFormat::Vdi;
    // A dynamic VHD starts with a copy of its footer; a fixed one has only
    // the footer, after the disk's bytes.
    if (firstSector.starts_with(kVhdCookie))
        return TImageFormat::DynamicVhd;
    // A footer with any disk type other than fixed is reported as dynamic, even where the first
    // sector held no copy of it.
    if (lastSector.size() == kSectorSize && lastSector.starts_with(kVhdCookie))
        return ReadBig(lastSector, kVhdDiskTypeOffset, 4) == kVhdFixedDisk
                   ? TImageFormat::FixedVhd
                   : TImageFormat::DynamicVhd;
    return TImageFormat::Raw;
}

// Either sign is enough, the flag bit or the compression field. The size test covers both, as the
// flags lie before the compression field. A VMDK that is a text descriptor gives false.
bool IsStreamOptimizedVmdk(std::string_view firstSector) {
    if (!firstSector.starts_with(kVmdkSparseMagic) ||
        firstSector.size() < kVmdkCompressAlgorithmOffset + 2)
        return false;
    return (ReadLittle(firstSector, kVmdkFlagsOffset, 4) & kVmdkCompressedGrains) != 0 ||
           ReadLittle(firstSector, kVmdkCompressAlgorithmOffset, 2) == kVmdkDeflate;
}

// Gives the length in bytes that the boot sector claims, or nothing when its fields cannot
// describe a FAT volume. The claim is not compared with the room there is: the caller must do
// that.
std::optional<std::uint64_t> FatVolumeLength(std::string_view sector) {
    if (sector.size() < kBootSectorBytes)
        return std::nullopt;
    const TBootParameters boot = ParseBootSector(sector);
    if (!boot.HasSignature || (boot.Jump != 0xEB && boot.Jump != 0xE9))
        return std::nullopt;
    // A 16-bit count of 0 means that the 32-bit field holds the number; the same goes for the FAT
    // size. A floppy with 2880 in the short field gives 2880 * 512 = 1474560 bytes.
    const std::uint32_t totalSectors =
        boot.TotalSectors16 != 0 ? boot.TotalSectors16 : boot.TotalSectors32;
    const std::uint32_t fatSectors = boot.FatSectors16 != 0 ? boot.FatSectors16 : boot.FatSectors32;
    const std::uint32_t bytesPerSector = boot.BytesPerSector;
    const std::uint32_t sectorsPerCluster = boot.SectorsPerCluster;
    const bool sectorSizeValid = bytesPerSector == 512 || bytesPerSector == 1024 ||
                                 bytesPerSector == 2048 || bytesPerSector == 4096;
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
    // refused.
    const bool clusterValid = sectorsPerCluster != 0 && sectorsPerCluster <= 128 &&
                              (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
    // There must be sectors left after the reserved ones and the FATs. For a floppy with 1
    // reserved sector and 2 FATs of 9, that means more than 19.
    if (!sectorSizeValid || !clusterValid || boot.ReservedSectors == 0 || boot.FatCount == 0 ||
        boot.FatCount > 2 || fatSectors == 0 ||
        totalSectors <= boot.ReservedSectors + boot.FatCount * fatSectors)
        return std::nullopt;
    // Widened before multiplying, as a 32-bit sector count times the sector size can pass 4 GB.
    return std::uint64_t{totalSectors} * bytesPerSector;
}

std::string_view PartitionTypeName(std::uint8_t type) {
    for (const TPartitionTypeRow& row : kPartitionTypes)
        if (row.Type == type)
            return row.Name;
    return {};
}

bool IsFatPartitionType(std::uint8_t type) {
    return KindOf(type) == TPartitionKind::Fat;
}

std::variant<TDiskLayout, std::string> ReadDiskLayout(const TDisk& disk,
                                                      const std::string& diskName) {
    auto read = ReadLayout(disk, diskName);
    if (std::string* error = std::get_if<std::string>(&read))
        return std::move(*error);
    const TLayoutRead& layout = std::get<TLayoutRead>(read);
    TDiskLayout described;
    described.UnpartitionedVolume = layout.UnpartitionedVolume;
    for (const TPartition& partition : layout.Table.Partitions)
        described.Partitions.push_back({partition.Number, partition.Entry.Type,
                                        partition.Entry.Status == kActiveFlag, partition.Extended,
                                        partition.Entry.Start * kSectorSize,
                                        partition.Entry.Count * kSectorSize});
    return described;
}

std::variant<std::vector<TFatVolume>, std::string> FindFatVolumes(const TDisk& disk,
                                                                  std::optional<int> partition,
                                                                  const std::string& diskName,
                                                                  TImageAccess access) {
    const std::string notFat = diskName + " is not a FAT disk: ";
    auto read = ReadLayout(disk, diskName);
    if (std::string* error = std::get_if<std::string>(&read))
        return std::move(*error);
    const TLayoutRead& layout = std::get<TLayoutRead>(read);
    if (std::optional<std::uint64_t> length = layout.UnpartitionedVolume) {
        if (partition)
            return diskName + " has no partition table: it is one FAT volume, give no partition";
        if (*length > disk.Size())
            return "the FAT volume of " + diskName + " reaches past the end of the image";
        return std::vector<TFatVolume>{{0, *length, 0, false}};
    }
    const TPartitionTable& table = layout.Table;
    if (access == TImageAccess::ReadWrite)
        if (std::optional<std::string> overlap =
                TableOverlap(table, disk.Size() / kSectorSize, diskName))
            return std::move(*overlap);
    std::vector<TFatVolume> volumes;
    // Why a FAT partition not asked for by number was passed over: told
    // only when no other FAT volume is found.
    std::optional<std::string> passedOver;
    for (const TPartition& found : table.Partitions) {
        if (partition && found.Number != *partition)
            continue;
        const std::string name = PartitionName(found.Number, diskName);
        if (!IsFatPartitionType(found.Entry.Type)) {
            if (partition)
                return name + " is not a FAT partition";
            continue;
        }
        auto problem = [&](std::string what) {
            if (!passedOver)
                passedOver = what;
            return what;
        };
        const std::uint64_t start = found.Entry.Start * kSectorSize;
        const std::uint64_t size = found.Entry.Count * kSectorSize;
        if (start + size > disk.Size()) {
            const std::string what = problem(name + " reaches past the end of the image");
            if (partition)
                return what;
            continue;
        }
        auto boot = ReadSector(disk, found.Entry.Start);
        if (std::error_code* error = std::get_if<std::error_code>(&boot))
            return "Unable to read " + name + ": " + error->message();
        std::optional<std::uint64_t> length = FatVolumeLength(std::get<std::string>(boot));
        if (!length || *length > size) {
            const std::string what =
                problem(!length ? name + " has a damaged boot sector"
                                : "the FAT volume in " + name + " is larger than its partition");
            if (partition)
                return what;
            continue;
        }
        volumes.push_back({start, *length, found.Number, found.Entry.Status == kActiveFlag});
    }
    // The active partition is the one the machine starts from; the others
    // keep the order of their numbers.
    std::stable_partition(volumes.begin(), volumes.end(),
                          [](const TFatVolume& volume) { return volume.Active; });
    if (partition && volumes.empty())
        return diskName + " has no partition " + std::to_string(*partition);
    if (volumes.empty())
        return passedOver ? *passedOver : notFat + "it has no FAT partition";
    return volumes;
}

} // namespace quorbin
