// A test volume's structures changed byte by byte.
#include "volume_surgery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace quorbin::test {

namespace {

// Places inside a 32-byte directory slot, except the last two, which count from the start of the
// FSInfo sector. The start cluster is split: its low 16 bits at 26 and, on FAT32, its high 16 bits
// at 20.
constexpr std::size_t kEntryBytes = 32;
constexpr std::size_t kEntryAttributes = 11;
constexpr std::size_t kEntryStartHigh = 20;
constexpr std::size_t kEntryStartLow = 26;
constexpr std::size_t kEntrySize = 28;
constexpr std::size_t kFsInfoFreeCount = 488;
constexpr std::size_t kFsInfoNextFree = 492;

constexpr std::uint8_t kFolderAttribute = 0x10;
// The value a long-name slot carries in its attribute byte. FindInFolder compares the whole byte
// with it, since a plain file may have some of the same bits set.
constexpr std::uint8_t kLongNameAttributes = 0x0F;
constexpr char kDeletedMark = '\xE5';

} // namespace

// Splits at the first dot, then pads or cuts the parts to 8 and 3 characters. A name without a dot
// gets a blank extension. Case is kept, so callers pass the name in the case it is stored in.
std::string StoredName(std::string_view name) {
    const std::size_t dot = name.find('.');
    std::string base(name.substr(0, dot));
    std::string extension(dot == std::string_view::npos ? "" : name.substr(dot + 1));
    base.resize(8, ' ');
    extension.resize(3, ' ');
    return base + extension;
}

// Keeps a reference, so the volume must outlive this object. The FAT width is taken from the
// caller and not worked out from the volume. No geometry is cached: each method reads the boot
// sector again, so a SetBoot that changes a size or a count also moves what later calls find.
TVolumeSurgery::TVolumeSurgery(TToolVolume& volume, int fatBits)
    : volume_(volume), fatBits_(fatBits) {}

// Goes from the highest byte down: bytes 34 12 give 0x1234. The cast to unsigned keeps a byte such
// as 0xF8 from being sign-extended over the others. The width is at most 4.
std::uint32_t TVolumeSurgery::Little(std::uint64_t at, std::size_t width) const {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(volume_.Disk().Bytes()[at + i]);
    return value;
}

// Writes only `width` bytes and drops the higher bits of the value; SetFatEntry relies on that for
// FAT12's odd entries.
void TVolumeSurgery::SetLittle(std::uint64_t at, std::size_t width, std::uint32_t value) {
    for (std::size_t i = 0; i < width; ++i)
        volume_.Disk().Bytes()[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The enum gives only a field's place, so the caller must pass its width as well: 2 for
// BytesPerSector, 1 for FatCount.
std::uint32_t TVolumeSurgery::Boot(TBootField field, std::size_t width) const {
    return Little(volume_.Offset() + static_cast<std::size_t>(field), width);
}

void TVolumeSurgery::SetBoot(TBootField field, std::size_t width, std::uint32_t value) {
    SetLittle(volume_.Offset() + static_cast<std::size_t>(field), width, value);
}

// The FAT width, not a zero in one of the fields, decides which size field is read.
std::uint64_t TVolumeSurgery::FatBytes() const {
    const std::uint32_t sectors =
        fatBits_ == 32 ? Boot(TBootField::FatSectors32, 4) : Boot(TBootField::FatSectors16, 2);
    return std::uint64_t{sectors} * Boot(TBootField::BytesPerSector, 2);
}

// Passing the number of copies gives the first byte after the last FAT, which ClusterOffset and
// RootRuns use as the start of what follows.
std::uint64_t TVolumeSurgery::FatOffset(int copy) const {
    return volume_.Offset() +
           std::uint64_t{Boot(TBootField::ReservedSectors, 2)} *
               Boot(TBootField::BytesPerSector, 2) +
           static_cast<std::uint64_t>(copy) * FatBytes();
}

std::uint32_t TVolumeSurgery::FatEntry(std::uint32_t cluster, int copy) const {
    const std::uint64_t fat = FatOffset(copy);
    if (fatBits_ == 12) {
        // Two FAT12 entries share three bytes. Cluster 2 starts at byte 3 and takes the low 12
        // bits of the pair read there; cluster 3 starts at byte 4 and takes the high 12 bits.
        const std::uint32_t pair = Little(fat + cluster * 3 / 2, 2);
        return cluster % 2 ? pair >> 4 : pair & 0xFFF;
    }
    if (fatBits_ == 16)
        return Little(fat + cluster * 2, 2);
    // The top four bits are reserved and masked off, so that the value can be compared with 0 and
    // with the end mark. Fat32RawEntry gives them too.
    return Little(fat + cluster * 4, 4) & 0x0FFFFFFF;
}

void TVolumeSurgery::SetFatEntry(std::uint32_t cluster, std::uint32_t value, int copy) {
    const int copies = static_cast<int>(Boot(TBootField::FatCount, 1));
    for (int c = 0; c < copies; ++c) {
        // A negative `copy` writes to every FAT. Naming one copy leaves the others as they were,
        // which makes the FATs differ.
        if (copy >= 0 && c != copy)
            continue;
        const std::uint64_t fat = FatOffset(c);
        if (fatBits_ == 12) {
            const std::uint64_t at = fat + cluster * 3 / 2;
            // The pair is read from the copy being written, so the four bits belonging to the
            // neighbouring entry survive there. For cluster 3 and value 0xFFF, the low four bits
            // stay and 0xFFF0 is set above them.
            const std::uint32_t pair = Little(at, 2);
            SetLittle(at, 2,
                      cluster % 2 ? (pair & 0x000F) | (value << 4)
                                  : (pair & 0xF000) | (value & 0x0FFF));
        } else if (fatBits_ == 16) {
            SetLittle(fat + cluster * 2, 2, value);
        } else {
            // The reserved bits are carried over from the old entry; only SetFat32RawEntry changes
            // them.
            const std::uint32_t top = Little(fat + cluster * 4, 4) & 0xF0000000;
            SetLittle(fat + cluster * 4, 4, top | (value & 0x0FFFFFFF));
        }
    }
}

std::uint32_t TVolumeSurgery::Fat32RawEntry(std::uint32_t cluster, int copy) const {
    return Little(FatOffset(copy) + cluster * 4, 4);
}

void TVolumeSurgery::SetFat32RawEntry(std::uint32_t cluster, std::uint32_t value, int copy) {
    SetLittle(FatOffset(copy) + cluster * 4, 4, value);
}

// Cluster 2 is the first one of the data area, right behind the FATs and the fixed root. `cluster`
// must be at least 2, as the subtraction is unsigned. The root is rounded up to whole sectors;
// FAT32 has an entry count of 0 there, so nothing is added.
std::uint64_t TVolumeSurgery::ClusterOffset(std::uint32_t cluster) const {
    const std::uint64_t fatsEnd = FatOffset(static_cast<int>(Boot(TBootField::FatCount, 1)));
    const std::uint32_t sector = Boot(TBootField::BytesPerSector, 2);
    const std::uint64_t rootBytes =
        (std::uint64_t{Boot(TBootField::RootEntryCount, 2)} * kEntryBytes + sector - 1) / sector *
        sector;
    return fatsEnd + rootBytes + std::uint64_t{cluster - 2} * ClusterBytes();
}

std::uint32_t TVolumeSurgery::ClusterBytes() const {
    return Boot(TBootField::BytesPerSector, 2) * Boot(TBootField::SectorsPerCluster, 1);
}

// What remains after the reserved sectors, the FATs and the fixed root, in whole clusters. For
// 2880 sectors, 1 reserved, two FATs of 9, 224 root entries (14 sectors) and one sector per
// cluster: 2880 - 33 = 2847. Valid cluster numbers are therefore 2 to 2848, the reason for the
// `ClusterCount() + 2` bounds elsewhere.
std::uint32_t TVolumeSurgery::ClusterCount() const {
    const std::uint32_t sector = Boot(TBootField::BytesPerSector, 2);
    // The 16-bit total is 0 when the count is held in the 32-bit field.
    const std::uint32_t total = Boot(TBootField::TotalSectors16, 2) != 0
                                    ? Boot(TBootField::TotalSectors16, 2)
                                    : Boot(TBootField::TotalSectors32, 4);
    const std::uint32_t rootSectors =
        (Boot(TBootField::RootEntryCount, 2) * 32 + sector - 1) / sector;
    const std::uint64_t data = Boot(TBootField::ReservedSectors, 2) +
                               Boot(TBootField::FatCount, 1) * FatBytes() / sector + rootSectors;
    return static_cast<std::uint32_t>((total - data) / Boot(TBootField::SectorsPerCluster, 1));
}

// Counted from the FAT itself, so it can be held against FsInfoFreeCount, which is only a stored
// number.
std::uint32_t TVolumeSurgery::FreeClusters() const {
    std::uint32_t free = 0;
    for (std::uint32_t cluster = 2; cluster < ClusterCount() + 2; ++cluster)
        free += FatEntry(cluster) == 0 ? 1 : 0;
    return free;
}

// Meaningful on FAT32 only: the other types have no FSInfo sector, and their boot sector holds
// other data at this field's place.
std::uint64_t TVolumeSurgery::FsInfoOffset() const {
    return volume_.Offset() +
           std::uint64_t{Boot(TBootField::FsInfoSector, 2)} * Boot(TBootField::BytesPerSector, 2);
}

std::uint32_t TVolumeSurgery::FsInfoFreeCount() const {
    return Little(FsInfoOffset() + kFsInfoFreeCount, 4);
}

// Changes the stored number alone. The FAT keeps its entries, so the two can be made to disagree.
void TVolumeSurgery::SetFsInfoFreeCount(std::uint32_t count) {
    SetLittle(FsInfoOffset() + kFsInfoFreeCount, 4, count);
}

void TVolumeSurgery::SetFsInfoNextFree(std::uint32_t cluster) {
    SetLittle(FsInfoOffset() + kFsInfoNextFree, 4, cluster);
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> TVolumeSurgery::RootRuns() const {
    const std::uint64_t fatsEnd = FatOffset(static_cast<int>(Boot(TBootField::FatCount, 1)));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    if (fatBits_ == 32) {
        std::uint32_t cluster = Boot(TBootField::RootCluster, 4);
        // The end mark lies above the valid cluster numbers and ends the walk. The limit of 4096
        // steps ends it on a chain that loops.
        for (int i = 0; i < 4096 && cluster >= 2 && cluster < ClusterCount() + 2; ++i) {
            runs.push_back({ClusterOffset(cluster), ClusterBytes()});
            cluster = FatEntry(cluster);
        }
    } else {
        runs.push_back({fatsEnd, std::uint64_t{Boot(TBootField::RootEntryCount, 2)} * kEntryBytes});
    }
    return runs;
}

// Compares the raw bytes of every slot in all the root's runs. Unlike FindInFolder, it neither
// skips deleted or long-name slots nor stops at the first unused one, so an entry placed behind an
// unused slot is found.
std::uint64_t TVolumeSurgery::EntryOffset(std::string_view storedName) const {
    for (const auto& [root, bytes] : RootRuns())
        for (std::uint64_t at = root; at < root + bytes; at += kEntryBytes)
            if (volume_.Disk().Bytes().compare(at, storedName.size(), storedName) == 0)
                return at;
    ADD_FAILURE() << storedName << " is not in the root";
    return 0;
}

std::uint64_t TVolumeSurgery::RootSlotOffset(std::size_t slot) const {
    // Used up run by run. With 512-byte clusters, slot 20 is 640 bytes in: the first run takes
    // 512, and the slot lies 128 bytes into the second.
    std::uint64_t skip = slot * kEntryBytes;
    for (const auto& [root, bytes] : RootRuns()) {
        if (skip < bytes)
            return root + skip;
        skip -= bytes;
    }
    ADD_FAILURE() << "slot " << slot << " is past the root's end";
    return 0;
}

// Replaces the whole slot, so nothing of an earlier entry stays. `storedName` is the 11-byte form;
// the FAT is not touched, so the chain for `startCluster` has to be set separately.
void TVolumeSurgery::SetRootSlot(std::size_t slot, std::string_view storedName,
                                 std::uint32_t startCluster, std::uint32_t size) {
    constexpr std::size_t kEntryAttributes = 11;
    constexpr char kArchive = 0x20;
    const std::uint64_t at = RootSlotOffset(slot);
    std::string entry(kEntryBytes, '\0');
    entry.replace(0, storedName.size(), storedName);
    entry[kEntryAttributes] = kArchive;
    volume_.Disk().Bytes().replace(at, kEntryBytes, entry);
    SetLittle(at + kEntryStartLow, 2, startCluster & 0xFFFF);
    // On FAT12 and FAT16 these two bytes are not part of the cluster number and are left alone.
    if (fatBits_ == 32)
        SetLittle(at + kEntryStartHigh, 2, startCluster >> 16);
    SetLittle(at + kEntrySize, 4, size);
}

std::uint32_t TVolumeSurgery::StartCluster(std::string_view storedName) const {
    const std::uint64_t at = EntryOffset(storedName);
    return Little(at + kEntryStartLow, 2) |
           (fatBits_ == 32 ? Little(at + kEntryStartHigh, 2) << 16 : 0);
}

std::uint32_t TVolumeSurgery::Size(std::string_view storedName) const {
    return Little(EntryOffset(storedName) + kEntrySize, 4);
}

// Only the directory entry changes; the old chain stays allocated in the FAT.
void TVolumeSurgery::SetStartCluster(std::string_view storedName, std::uint32_t cluster) {
    const std::uint64_t at = EntryOffset(storedName);
    SetLittle(at + kEntryStartLow, 2, cluster & 0xFFFF);
    if (fatBits_ == 32)
        SetLittle(at + kEntryStartHigh, 2, cluster >> 16);
}

void TVolumeSurgery::SetSize(std::string_view storedName, std::uint32_t size) {
    SetLittle(EntryOffset(storedName) + kEntrySize, 4, size);
}

std::vector<std::uint32_t> TVolumeSurgery::Chain(std::string_view storedName) const {
    std::vector<std::uint32_t> chain;
    std::uint32_t cluster = StartCluster(storedName);
    // Rounded up: 1025 bytes in 512-byte clusters need 3. An empty file gives an empty chain
    // whatever its start cluster, and a looping chain is cut off at this length, with clusters
    // repeated.
    const std::uint32_t clusters = (Size(storedName) + ClusterBytes() - 1) / ClusterBytes();
    for (std::uint32_t i = 0; i < clusters && cluster >= 2 && cluster < ClusterCount() + 2; ++i) {
        chain.push_back(cluster);
        cluster = FatEntry(cluster);
    }
    return chain;
}

std::uint32_t TVolumeSurgery::EndMark() const {
    return fatBits_ == 12 ? 0xFFF : fatBits_ == 16 ? 0xFFFF : 0x0FFFFFFF;
}

// Each type's bad mark lies 8 below its highest value: 0xFF7, 0xFFF7 and 0x0FFFFFF7.
std::uint32_t TVolumeSurgery::BadMark() const {
    return EndMark() - 8;
}

std::vector<std::uint32_t> TVolumeSurgery::FreeClusterList(std::uint32_t count) const {
    std::vector<std::uint32_t> free;
    for (std::uint32_t cluster = 2; cluster < ClusterCount() + 2 && free.size() < count; ++cluster)
        if (FatEntry(cluster) == 0)
            free.push_back(cluster);
    // Does not stop the test: the caller still gets the shorter list.
    EXPECT_EQ(free.size(), count) << "the volume has too few free clusters";
    return free;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>>
TVolumeSurgery::FolderRuns(std::uint32_t cluster) const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    // Cluster 0 stands for the root. On FAT12 and FAT16 that is the fixed region ending where
    // cluster 2 starts; on FAT32 it is replaced by the root's first cluster and followed like any
    // folder.
    if (cluster == 0 && fatBits_ != 32) {
        runs.push_back(
            {ClusterOffset(2) - std::uint64_t{Boot(TBootField::RootEntryCount, 2)} * kEntryBytes,
             std::uint64_t{Boot(TBootField::RootEntryCount, 2)} * kEntryBytes});
        return runs;
    }
    if (cluster == 0)
        cluster = Boot(TBootField::RootCluster, 4);
    // No sound chain is longer than the volume has clusters, so this bound ends a looping one.
    for (std::uint32_t step = 0;
         step < ClusterCount() && cluster >= 2 && cluster < ClusterCount() + 2; ++step) {
        runs.push_back({ClusterOffset(cluster), ClusterBytes()});
        cluster = FatEntry(cluster);
    }
    return runs;
}

// Returns 0 for a missing name. No entry can lie there, since the boot sector and the FATs come
// before any folder.
std::uint64_t TVolumeSurgery::FindInFolder(std::uint32_t cluster,
                                           std::string_view storedName) const {
    const std::string& bytes = volume_.Disk().Bytes();
    for (const auto& [start, length] : FolderRuns(cluster))
        for (std::uint64_t at = start; at < start + length; at += kEntryBytes) {
            // A zero first byte marks the end of the folder, so later slots and runs are not
            // searched.
            if (bytes[at] == '\0')
                return 0;
            const auto attributes = static_cast<std::uint8_t>(bytes[at + kEntryAttributes]);
            if (bytes[at] != kDeletedMark && attributes != kLongNameAttributes &&
                bytes.compare(at, storedName.size(), storedName) == 0)
                return at;
        }
    return 0;
}

// Walks the path one name at a time, using the start cluster of each entry found as the folder to
// search next. "WINDOWS/WIN.INI" looks up WINDOWS in the root, then WIN.INI in its chain. A
// missing name, or a file where a folder is needed, fails the test and gives 0.
std::uint64_t TVolumeSurgery::PathEntryOffset(std::string_view path) const {
    std::uint32_t folder = 0; // the root
    std::uint64_t at = 0;
    for (std::string_view rest = path; !rest.empty();) {
        const std::size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        at = FindInFolder(folder, StoredName(name));
        if (at == 0) {
            ADD_FAILURE() << path << " is not in the volume";
            return 0;
        }
        const bool isFolder =
            (static_cast<std::uint8_t>(volume_.Disk().Bytes()[at + kEntryAttributes]) &
             kFolderAttribute) != 0;
        // Checked only while names remain, so the last one may be a file or a folder.
        if (!rest.empty() && !isFolder) {
            ADD_FAILURE() << name << " in " << path << " is not a folder";
            return 0;
        }
        folder = Little(at + kEntryStartLow, 2) |
                 (fatBits_ == 32 ? Little(at + kEntryStartHigh, 2) << 16 : 0);
    }
    return at;
}

std::uint32_t TVolumeSurgery::PathStartCluster(std::string_view path) const {
    const std::uint64_t at = PathEntryOffset(path);
    return Little(at + kEntryStartLow, 2) |
           (fatBits_ == 32 ? Little(at + kEntryStartHigh, 2) << 16 : 0);
}

void TVolumeSurgery::SetPathStartCluster(std::string_view path, std::uint32_t cluster) {
    const std::uint64_t at = PathEntryOffset(path);
    SetLittle(at + kEntryStartLow, 2, cluster & 0xFFFF);
    if (fatBits_ == 32)
        SetLittle(at + kEntryStartHigh, 2, cluster >> 16);
}

std::vector<std::uint32_t> TVolumeSurgery::PathChain(std::string_view path) const {
    std::vector<std::uint32_t> chain;
    // Indexed by cluster number, hence the two extra places. The loop tests the range before it
    // looks in here.
    std::vector<bool> seen(ClusterCount() + 2);
    for (std::uint32_t cluster = PathStartCluster(path);
         cluster >= 2 && cluster < ClusterCount() + 2 && !seen[cluster];
         cluster = FatEntry(cluster)) {
        seen[cluster] = true;
        chain.push_back(cluster);
    }
    return chain;
}

// Lists used, deleted and unused slots alike, which gives WriteEntry its places.
std::vector<std::uint64_t> TVolumeSurgery::RootSlots() const {
    std::vector<std::uint64_t> slots;
    for (const auto& [start, length] : FolderRuns(0))
        for (std::uint64_t at = start; at < start + length; at += kEntryBytes)
            slots.push_back(at);
    return slots;
}

// Takes the attributes as given, so it can also write folders, labels or odd combinations that
// SetRootSlot cannot. Nothing is checked against the FAT.
void TVolumeSurgery::WriteEntry(std::uint64_t at, std::string_view storedName,
                                std::uint8_t attributes, std::uint32_t cluster,
                                std::uint32_t size) {
    std::string& bytes = volume_.Disk().Bytes();
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kEntryBytes, '\0');
    bytes.replace(at, storedName.size(), storedName);
    bytes[at + kEntryAttributes] = static_cast<char>(attributes);
    SetLittle(at + kEntryStartLow, 2, cluster & 0xFFFF);
    if (fatBits_ == 32)
        SetLittle(at + kEntryStartHigh, 2, cluster >> 16);
    SetLittle(at + kEntrySize, 4, size);
}

void TVolumeSurgery::GrowRoot(std::uint32_t clusters) {
    ASSERT_EQ(fatBits_, 32) << "only FAT32's root grows";
    std::uint32_t last = Boot(TBootField::RootCluster, 4);
    std::uint32_t length = 1;
    // Values from 0x0FFFFFF8 up end a chain. The walk stops at the last cluster or once the wanted
    // length is reached, in which case nothing is added.
    while (FatEntry(last) < EndMark() - 7 && length < clusters) {
        last = FatEntry(last);
        ++length;
    }
    std::string& bytes = volume_.Disk().Bytes();
    // The list is complete before the first FAT change. From a root of 1 cluster to 3, it holds
    // the two lowest free ones.
    for (std::uint32_t cluster : FreeClusterList(clusters - length)) {
        // Old data in the cluster would otherwise be read as directory entries; zeros mark its
        // slots as unused.
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(ClusterOffset(cluster)),
                    ClusterBytes(), '\0');
        // The new cluster becomes the chain's end, then the former last one points to it.
        SetFatEntry(cluster, EndMark());
        SetFatEntry(last, cluster);
        last = cluster;
    }
}

} // namespace quorbin::test
