// The root's files of a FAT volume: the boot sector checked, files found,
// read, replaced all at once, renamed and removed.
#include "fat_file_system.h"

#include "fat_errors.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <utility>

namespace quorbin {

namespace {

// The cluster counts that decide a volume's FAT type.
constexpr std::uint64_t kFat12ClusterLimit = 4085;
constexpr std::uint64_t kFat16ClusterLimit = 65525;
constexpr std::uint64_t kFat32ClusterLimit = 0x0FFFFFF5;
constexpr std::uint32_t kMaxSectorBytes = 4096;
constexpr std::uint32_t kMaxSectorsPerCluster = 128;
constexpr std::uint32_t kMaxClusterBytes = 64 * 1024;
constexpr std::uint32_t kMaxFatCount = 2;
// The most a single write of a file's data takes from memory at once.
constexpr std::uint64_t kWriteChunkBytes = 1024 * 1024;
// The older saves copied a file in as "~" + its name, then swapped names.
constexpr std::string_view kWaitingPrefix = "~";

bool IsPowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

std::error_code Missing() {
    return std::make_error_code(std::errc::no_such_file_or_directory);
}

std::uint64_t TotalBytes(std::span<const std::string_view> pieces) {
    std::uint64_t total = 0;
    for (std::string_view piece : pieces)
        total += piece.size();
    return total;
}

// The runs of consecutive clusters in a chain, each at most `maxRun` long:
// (index of its first cluster, its length).
std::vector<std::pair<std::size_t, std::size_t>> Runs(const std::vector<std::uint32_t>& chain,
                                                      std::size_t maxRun) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (!runs.empty() && runs.back().second < maxRun && chain[i - 1] + 1 == chain[i] &&
            runs.back().first + runs.back().second == i)
            ++runs.back().second;
        else
            runs.push_back({i, 1});
    }
    return runs;
}

// FSInfo's free count after clusters were taken and freed; unknown where
// the count kept was not believable to begin with.
std::uint32_t CountAfter(bool known, std::uint64_t before, std::uint64_t taken, std::uint64_t freed,
                         std::uint64_t clusters) {
    if (!known || before + freed < taken || before + freed - taken > clusters)
        return kFsInfoUnknown;
    return static_cast<std::uint32_t>(before + freed - taken);
}

// Whether the root's names (as RootNames gives them) hold `name`.
bool Listed(const std::vector<std::string>& present, std::string_view name) {
    const std::optional<TShortName> stored = ToShortName(name);
    return stored &&
           std::find(present.begin(), present.end(), ShortNameText(*stored)) != present.end();
}

} // namespace

std::uint32_t FirstCluster(const TDirectoryEntry& entry, TFatType type) {
    const std::uint32_t high = type == TFatType::Fat32 ? entry.FirstClusterHigh : 0;
    return (high << 16) | entry.FirstClusterLow;
}

TFatFileSystem::TFatFileSystem(TDisk& disk, std::uint64_t offset, const TFatGeometry& geometry)
    : disk_(disk), offset_(offset), geometry_(geometry), table_(disk, geometry) {}

std::variant<std::unique_ptr<TFatFileSystem>, std::string>
TFatFileSystem::Open(TDisk& disk, std::uint64_t offset, std::string where) {
    using TResult = std::variant<std::unique_ptr<TFatFileSystem>, std::string>;
    auto refuse = [&](const std::string& reason) -> TResult {
        return where + std::string(kUnusableVolume) + reason;
    };
    const std::uint64_t diskSize = disk.Size();
    if (offset > diskSize || diskSize - offset < kBootSectorBytes)
        return refuse("its boot sector lies past the end of the disk");
    std::vector<char> sector(kBootSectorBytes);
    if (std::error_code error = disk.Read(offset, sector))
        return "Unable to read the boot sector of " + where + ": " + error.message();
    const TBootParameters boot = ParseBootSector(sector);

    if (!boot.HasSignature || (boot.Jump != 0xEB && boot.Jump != 0xE9))
        return refuse("it has no FAT boot sector");
    if (!IsPowerOfTwo(boot.BytesPerSector) || boot.BytesPerSector < kBootSectorBytes ||
        boot.BytesPerSector > kMaxSectorBytes)
        return refuse("its sectors are of " + std::to_string(boot.BytesPerSector) +
                      " bytes, not 512, 1024, 2048 or 4096");
    if (!IsPowerOfTwo(boot.SectorsPerCluster) || boot.SectorsPerCluster > kMaxSectorsPerCluster)
        return refuse("its clusters are of " + std::to_string(boot.SectorsPerCluster) +
                      (boot.SectorsPerCluster == 1 ? " sector" : " sectors") +
                      ", not a power of two up to 128");
    const std::uint32_t clusterBytes = boot.BytesPerSector * boot.SectorsPerCluster;
    if (clusterBytes > kMaxClusterBytes)
        return refuse("its clusters of " + std::to_string(clusterBytes) +
                      " bytes are larger than 64 KB");
    if (boot.ReservedSectors == 0)
        return refuse("it has no reserved sectors");
    if (boot.FatCount == 0 || boot.FatCount > kMaxFatCount)
        return refuse("it has " + std::to_string(boot.FatCount) + " FATs, not one or two");
    const std::uint64_t totalSectors =
        boot.TotalSectors16 != 0 ? boot.TotalSectors16 : boot.TotalSectors32;
    const std::uint32_t fatSectors = boot.FatSectors16 != 0 ? boot.FatSectors16 : boot.FatSectors32;
    if (totalSectors == 0)
        return refuse("its sector count is zero");
    const std::uint64_t volumeBytes = totalSectors * boot.BytesPerSector;
    if (volumeBytes > diskSize - offset)
        return refuse("it is " + std::to_string(volumeBytes) + " bytes long, which reaches " +
                      std::to_string(volumeBytes - (diskSize - offset)) +
                      " bytes past the end of the disk");
    if (fatSectors == 0)
        return refuse("its FAT size is zero");
    const std::uint64_t rootSectors =
        (std::uint64_t{boot.RootEntryCount} * kDirectoryEntryBytes + boot.BytesPerSector - 1) /
        boot.BytesPerSector;
    const std::uint64_t firstDataSector = std::uint64_t{boot.ReservedSectors} +
                                          std::uint64_t{boot.FatCount} * fatSectors + rootSectors;
    if (firstDataSector >= totalSectors)
        return refuse("its FATs and root directory take more than the whole volume");
    const std::uint64_t clusters = (totalSectors - firstDataSector) / boot.SectorsPerCluster;
    if (clusters == 0)
        return refuse("it has no data clusters");
    if (clusters >= kFat32ClusterLimit)
        return refuse("it has more clusters than FAT32 can number");
    const TFatType type = clusters < kFat12ClusterLimit   ? TFatType::Fat12
                          : clusters < kFat16ClusterLimit ? TFatType::Fat16
                                                          : TFatType::Fat32;
    if (type == TFatType::Fat32 && (boot.FatSectors16 != 0 || boot.RootEntryCount != 0))
        return refuse("its cluster count makes it FAT32, but its fields are those of FAT12/16");
    if (type != TFatType::Fat32 && (boot.FatSectors16 == 0 || boot.RootEntryCount == 0))
        return refuse("its cluster count makes it FAT12/16, but its fields are those of FAT32");
    const std::uint64_t fatBytesNeeded = type == TFatType::Fat12   ? ((clusters + 2) * 3 + 1) / 2
                                         : type == TFatType::Fat16 ? (clusters + 2) * 2
                                                                   : (clusters + 2) * 4;
    if (fatBytesNeeded > std::uint64_t{fatSectors} * boot.BytesPerSector)
        return refuse("its FAT of " + std::to_string(fatSectors) +
                      (fatSectors == 1 ? " sector" : " sectors") + " is too small for " +
                      std::to_string(clusters) + " clusters");

    TFatGeometry geometry;
    geometry.Type = type;
    geometry.VolumeOffset = offset;
    geometry.BytesPerSector = boot.BytesPerSector;
    geometry.FirstFatSector = boot.ReservedSectors;
    geometry.FatSectors = fatSectors;
    geometry.FatCount = boot.FatCount;
    geometry.ClusterCount = static_cast<std::uint32_t>(clusters);
    if (type == TFatType::Fat32) {
        if (boot.FileSystemVersion != 0)
            return refuse("its FAT32 version " + std::to_string(boot.FileSystemVersion >> 8) + "." +
                          std::to_string(boot.FileSystemVersion & 0xFF) + " is unknown");
        geometry.Mirrored = (boot.ExtendedFlags & kFatMirroringDisabled) == 0;
        geometry.ActiveFat = geometry.Mirrored ? 0 : boot.ExtendedFlags & kActiveFatMask;
        if (geometry.ActiveFat >= boot.FatCount)
            return refuse("its active FAT " + std::to_string(geometry.ActiveFat + 1) +
                          " does not exist");
        if (boot.RootCluster < 2 || boot.RootCluster - 2 >= clusters)
            return refuse("its root directory's cluster " + std::to_string(boot.RootCluster) +
                          " is not in the volume");
    }

    std::unique_ptr<TFatFileSystem> volume(new TFatFileSystem(disk, offset, geometry));
    volume->volumeBytes_ = volumeBytes;
    volume->clusterBytes_ = clusterBytes;
    volume->firstDataSector_ = firstDataSector;
    volume->rootRegionSector_ = firstDataSector - rootSectors;
    volume->rootRegionSectors_ = static_cast<std::uint32_t>(rootSectors);
    volume->rootEntryCount_ = boot.RootEntryCount;
    volume->rootCluster_ = boot.RootCluster;
    // An FSInfo sector outside the reserved ones, or without its
    // signatures, is none: the free count is then simply not kept.
    if (type == TFatType::Fat32 && boot.FsInfoSector != 0 &&
        boot.FsInfoSector < boot.ReservedSectors) {
        volume->fsInfoSector_ = boot.FsInfoSector;
        TFsInfoState state;
        if (std::error_code error = volume->ReadFsInfo(state))
            return "Unable to read the FSInfo sector of " + where + ": " + error.message();
        if (!state.Present)
            volume->fsInfoSector_ = 0;
    }
    return volume;
}

std::uint64_t TFatFileSystem::ClusterOffset(std::uint32_t cluster) const {
    return (firstDataSector_ +
            std::uint64_t{cluster - 2} * (clusterBytes_ / geometry_.BytesPerSector)) *
           geometry_.BytesPerSector;
}

std::error_code TFatFileSystem::ReadVolume(std::uint64_t offset, std::span<char> bytes) const {
    if (offset > volumeBytes_ || bytes.size() > volumeBytes_ - offset)
        return make_error_code(EFatError::VolumeDamaged);
    return disk_.Read(offset_ + offset, bytes);
}

std::error_code TFatFileSystem::WriteVolume(std::uint64_t offset, std::span<const char> bytes) {
    if (offset > volumeBytes_ || bytes.size() > volumeBytes_ - offset)
        return make_error_code(EFatError::VolumeDamaged);
    ++volumeWrites_;
    return disk_.Write(offset_ + offset, bytes);
}

std::error_code TFatFileSystem::Flush(TFlush flush) {
    return flush == TFlush::Yes ? disk_.Flush() : std::error_code();
}

std::error_code TFatFileSystem::ReadRoot(TRootDirectory& root) const {
    root = TRootDirectory();
    if (geometry_.Type != TFatType::Fat32) {
        root.SegmentBytes = std::uint64_t{rootRegionSectors_} * geometry_.BytesPerSector;
        root.SegmentOffsets.push_back(rootRegionSector_ * geometry_.BytesPerSector);
        root.Bytes.resize(root.SegmentBytes);
        root.SlotCount = rootEntryCount_;
        return ReadVolume(root.SegmentOffsets.front(), root.Bytes);
    }
    root.SegmentBytes = clusterBytes_;
    const std::uint64_t maxClusters =
        std::max<std::uint64_t>(1, kMaxDirectoryBytes / clusterBytes_);
    if (std::error_code error = ChainToEnd(rootCluster_, maxClusters, root.Clusters)) {
        // The same faults, said of the root.
        if (error == EFatError::ChainLeavesVolume)
            return make_error_code(EFatError::RootChainLeavesVolume);
        if (error == EFatError::ChainLoops)
            return make_error_code(EFatError::RootChainLoops);
        if (error == EFatError::ChainTooLong)
            return make_error_code(EFatError::RootTooLong);
        if (error == EFatError::ChainReachesFreeCluster)
            return make_error_code(EFatError::RootChainReachesFreeCluster);
        return error;
    }
    root.Bytes.resize(root.Clusters.size() * std::uint64_t{clusterBytes_});
    for (std::size_t i = 0; i < root.Clusters.size(); ++i) {
        root.SegmentOffsets.push_back(ClusterOffset(root.Clusters[i]));
        if (std::error_code error =
                ReadVolume(root.SegmentOffsets.back(),
                           std::span<char>(root.Bytes).subspan(i * clusterBytes_, clusterBytes_)))
            return error;
    }
    root.SlotCount = root.Bytes.size() / kDirectoryEntryBytes;
    return {};
}

std::error_code TFatFileSystem::FindEntry(std::string_view name, TRootDirectory& root,
                                          std::optional<TRootEntry>& found) const {
    found.reset();
    table_.Discard(); // what another program wrote since is read afresh
    const std::optional<TShortName> wanted = ToShortName(name);
    if (!wanted)
        return make_error_code(EFatError::NotShortName);
    if (std::error_code error = ReadRoot(root))
        return error;
    for (TRootEntry& entry : LiveEntries(root)) {
        if (entry.Entry.IsVolumeLabel() ||
            ShortNameText(entry.Entry.Name) != ShortNameText(*wanted))
            continue;
        if (found)
            return make_error_code(EFatError::DuplicateName);
        found = std::move(entry);
    }
    return {};
}

std::error_code TFatFileSystem::FindFile(std::string_view name, TRootDirectory& root,
                                         std::optional<TRootEntry>& found) const {
    if (std::error_code error = FindEntry(name, root, found))
        return error;
    return found ? std::error_code() : Missing();
}

std::error_code TFatFileSystem::FileChain(const TDirectoryEntry& entry,
                                          std::vector<std::uint32_t>& chain) const {
    chain.clear();
    const std::uint32_t first = FirstCluster(entry, geometry_.Type);
    const std::uint64_t needed = (std::uint64_t{entry.Size} + clusterBytes_ - 1) / clusterBytes_;
    if (first == 0 || needed == 0)
        return needed == 0 ? std::error_code() : make_error_code(EFatError::ChainEndsEarly);
    if (needed > geometry_.ClusterCount)
        return make_error_code(EFatError::ChainEndsEarly);
    std::uint32_t cluster = first;
    for (std::uint64_t i = 0; i < needed; ++i) {
        if (!table_.IsDataCluster(cluster))
            return make_error_code(EFatError::ChainLeavesVolume);
        chain.push_back(cluster);
        if (i + 1 == needed)
            break;
        std::uint32_t next = 0;
        if (std::error_code error = table_.Get(cluster, next))
            return error;
        if (table_.IsEndOfChain(next))
            return make_error_code(EFatError::ChainEndsEarly);
        if (next == 0 || table_.IsBad(next))
            return make_error_code(EFatError::ChainReachesFreeCluster);
        cluster = next;
    }
    std::vector<std::uint32_t> sorted = chain;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return make_error_code(EFatError::ChainLoops);
    return {};
}

std::error_code TFatFileSystem::ChainToEnd(std::uint32_t first, std::uint64_t limit,
                                           std::vector<std::uint32_t>& chain) const {
    chain.clear();
    for (std::uint32_t cluster = first;;) {
        if (!table_.IsDataCluster(cluster))
            return make_error_code(EFatError::ChainLeavesVolume);
        if (chain.size() == limit) {
            // Too long: a loop, when a cluster comes twice.
            std::sort(chain.begin(), chain.end());
            return make_error_code(std::adjacent_find(chain.begin(), chain.end()) != chain.end()
                                       ? EFatError::ChainLoops
                                       : EFatError::ChainTooLong);
        }
        chain.push_back(cluster);
        std::uint32_t next = 0;
        if (std::error_code error = table_.Get(cluster, next))
            return error;
        if (table_.IsEndOfChain(next))
            return {};
        if (next == 0 || table_.IsBad(next))
            return make_error_code(EFatError::ChainReachesFreeCluster);
        cluster = next;
    }
}

std::error_code TFatFileSystem::WholeChain(const TDirectoryEntry& entry,
                                           std::vector<std::uint32_t>& chain) const {
    chain.clear();
    const std::uint32_t first = FirstCluster(entry, geometry_.Type);
    const std::uint64_t needed = (std::uint64_t{entry.Size} + clusterBytes_ - 1) / clusterBytes_;
    if (first == 0)
        return needed == 0 ? std::error_code() : make_error_code(EFatError::ChainEndsEarly);
    // A chain longer than the volume has clusters loops: the bound keeps the
    // walk linear in the volume's size.
    if (std::error_code error = ChainToEnd(first, geometry_.ClusterCount, chain))
        return error;
    return chain.size() < needed ? make_error_code(EFatError::ChainEndsEarly) : std::error_code();
}

std::error_code TFatFileSystem::WriteEntrySectors(const TRootDirectory& root,
                                                  const std::vector<std::size_t>& slots) {
    // The entry itself (the last slot) goes last: a write cut before it
    // leaves at worst a file without its long name, never a long name
    // without its file.
    std::set<std::uint64_t> written;
    std::uint64_t entrySector = 0;
    root.SectorOf(slots.back(), geometry_.BytesPerSector, entrySector);
    for (std::size_t slot : slots) {
        std::uint64_t at = 0;
        const std::span<const char> sector = root.SectorOf(slot, geometry_.BytesPerSector, at);
        if ((at == entrySector && slot != slots.back()) || written.count(at) != 0)
            continue;
        if (std::error_code error = WriteVolume(at, sector))
            return error;
        written.insert(at);
    }
    return {};
}

std::error_code TFatFileSystem::PlaceInSlot(TRootDirectory& root, std::size_t slot,
                                            std::span<const char> bytes, TSlotUndo& undo) {
    auto keep = [&](std::size_t changed) {
        const auto from =
            root.Bytes.begin() + static_cast<std::ptrdiff_t>(changed * kDirectoryEntryBytes);
        undo.Slots.emplace_back(changed, std::vector<char>(from, from + kDirectoryEntryBytes));
    };
    if (root.Entry(slot).IsEnd()) {
        // Deleted slots past the mark (a note of ours) may stay; the first
        // other one must end the directory before the mark moves past it.
        std::size_t next = slot + 1;
        while (next < root.SlotCount && root.Entry(next).IsDeleted())
            ++next;
        if (next < root.SlotCount && !root.Entry(next).IsEnd()) {
            keep(next);
            root.MarkEnd(next);
            if (std::error_code error = WriteEntrySectors(root, {next}))
                return error;
        }
    }
    keep(slot);
    std::copy(bytes.begin(), bytes.end(),
              root.Bytes.begin() + static_cast<std::ptrdiff_t>(slot * kDirectoryEntryBytes));
    return WriteEntrySectors(root, {slot});
}

std::error_code TFatFileSystem::UndoSlots(TRootDirectory& root, const TSlotUndo& undo) {
    // Each slot's bytes from before its first change, the lowest slot first:
    // an end mark put back first hides whatever comes back after it.
    std::vector<std::pair<std::size_t, std::vector<char>>> slots;
    for (const auto& kept : undo.Slots)
        if (std::none_of(slots.begin(), slots.end(),
                         [&](const auto& seen) { return seen.first == kept.first; }))
            slots.push_back(kept);
    std::sort(slots.begin(), slots.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [slot, bytes] : slots) {
        std::copy(bytes.begin(), bytes.end(),
                  root.Bytes.begin() + static_cast<std::ptrdiff_t>(slot * kDirectoryEntryBytes));
        if (std::error_code error = WriteEntrySectors(root, {slot}))
            return error;
    }
    return {};
}

std::error_code TFatFileSystem::ReadFsInfo(TFsInfoState& state) const {
    state = TFsInfoState();
    if (fsInfoSector_ == 0)
        return {};
    state.Sector.resize(geometry_.BytesPerSector);
    if (std::error_code error =
            ReadVolume(std::uint64_t{fsInfoSector_} * geometry_.BytesPerSector, state.Sector))
        return error;
    state.Info = ParseFsInfo(state.Sector);
    state.Present = state.Info.Valid;
    return {};
}

bool TFatFileSystem::CountKnown(const TFsInfoState& state) const {
    return state.Present && state.Info.FreeCount != kFsInfoUnknown &&
           state.Info.FreeCount <= geometry_.ClusterCount;
}

std::error_code TFatFileSystem::WriteFsInfo(TFsInfoState& state, std::uint32_t freeCount,
                                            std::uint32_t nextFree) {
    if (!state.Present)
        return {};
    StoreFsInfo(state.Sector, freeCount, nextFree);
    return WriteVolume(std::uint64_t{fsInfoSector_} * geometry_.BytesPerSector, state.Sector);
}

std::error_code TFatFileSystem::FreeChains(const std::vector<std::vector<std::uint32_t>>& chains) {
    std::size_t longest = 0;
    for (const std::vector<std::uint32_t>& chain : chains)
        longest = std::max(longest, chain.size());
    // The one FAT sector that every entry set since the last write lies in,
    // when they all lie in one.
    std::optional<std::uint64_t> pendingSector;
    bool pending = false;
    std::vector<std::uint32_t> step;
    for (std::size_t fromEnd = 0; fromEnd < longest; ++fromEnd) {
        step.clear();
        for (const std::vector<std::uint32_t>& chain : chains)
            if (fromEnd < chain.size())
                step.push_back(chain[chain.size() - 1 - fromEnd]);
        std::optional<std::uint64_t> stepSector = table_.EntrySectors(step.front()).first;
        for (std::uint32_t cluster : step) {
            const auto [first, last] = table_.EntrySectors(cluster);
            if (first != last || first != *stepSector)
                stepSector.reset();
        }
        if (pending && (!stepSector || stepSector != pendingSector)) {
            if (std::error_code error = table_.Commit())
                return error;
            pending = false;
        }
        for (std::uint32_t cluster : step)
            if (std::error_code error = table_.Set(cluster, 0))
                return error;
        if (stepSector) {
            pending = true;
            pendingSector = stepSector;
        } else if (std::error_code error = table_.Commit()) {
            return error;
        }
    }
    return pending ? table_.Commit() : std::error_code();
}

std::error_code TFatFileSystem::FreeInSameSector(std::uint32_t neighbour, std::uint32_t& found,
                                                 bool& sameSector) const {
    sameSector = false;
    const std::uint64_t sector = table_.EntrySectors(neighbour).first;
    const std::uint32_t perSector =
        geometry_.BytesPerSector / (geometry_.Type == TFatType::Fat32 ? 4 : 2);
    const std::uint64_t first = sector * perSector;
    for (std::uint64_t cluster = std::max<std::uint64_t>(first, 2);
         cluster < first + perSector && table_.IsDataCluster(static_cast<std::uint32_t>(cluster));
         ++cluster) {
        const auto at = static_cast<std::uint32_t>(cluster);
        const auto [from, to] = table_.EntrySectors(at);
        if (from != sector || to != sector)
            continue;
        std::uint32_t value = 0;
        if (std::error_code error = table_.Get(at, value))
            return error;
        if (value == 0) {
            found = at;
            sameSector = true;
            return {};
        }
    }
    return {};
}

std::error_code TFatFileSystem::WriteData(const std::vector<std::uint32_t>& clusters,
                                          std::span<const std::string_view> pieces) {
    std::size_t piece = 0;
    std::size_t within = 0;
    std::vector<char> buffer;
    const std::size_t maxRun = std::max<std::size_t>(1, kWriteChunkBytes / clusterBytes_);
    for (const auto& [first, length] : Runs(clusters, maxRun)) {
        buffer.assign(length * clusterBytes_, '\0'); // the last cluster's slack stays zero
        std::size_t filled = 0;
        while (filled < buffer.size() && piece < pieces.size()) {
            const std::size_t take =
                std::min(buffer.size() - filled, pieces[piece].size() - within);
            std::copy_n(pieces[piece].data() + within, take, buffer.data() + filled);
            filled += take;
            within += take;
            if (within == pieces[piece].size()) {
                ++piece;
                within = 0;
            }
        }
        if (std::error_code error = WriteVolume(ClusterOffset(clusters[first]), buffer))
            return error;
    }
    return {};
}

std::error_code TFatFileSystem::Check(std::string& damage) {
    TVolumeCheck check;
    if (std::error_code error = CheckWholeVolume(check))
        return error;
    damage_ = check.Damage;
    checked_ = damage_.empty();
    damage = damage_;
    freshCheck_ = std::move(check);
    writesAtCheck_ = Writes();
    return {};
}

std::error_code TFatFileSystem::EnsureChecked() {
    if (checked_)
        return {};
    std::string damage;
    if (std::error_code error = Check(damage))
        return error;
    return damage.empty() ? std::error_code() : make_error_code(EFatError::VolumeNeedsDiskCheck);
}

TFileRead TFatFileSystem::Read(std::string_view name) const {
    TFileRead read;
    auto fail = [&](std::error_code error) {
        read.Result = TReadResult::Failed;
        read.Error = error;
        read.Bytes.clear();
        return read;
    };
    TRootDirectory root;
    std::optional<TRootEntry> found;
    if (std::error_code error = FindEntry(name, root, found))
        return fail(error);
    if (!found) {
        read.Result = TReadResult::Missing;
        return read;
    }
    if (found->Entry.IsDirectory())
        return fail(make_error_code(EFatError::NotAFile));
    if (found->Entry.Size > kMaxSystemFileSize)
        return fail(std::make_error_code(std::errc::file_too_large));
    std::vector<std::uint32_t> chain;
    if (std::error_code error = FileChain(found->Entry, chain))
        return fail(error);
    read.Bytes.resize(found->Entry.Size);
    const std::size_t maxRun = std::max<std::size_t>(1, kWriteChunkBytes / clusterBytes_);
    for (const auto& [first, length] : Runs(chain, maxRun)) {
        const std::uint64_t start = std::uint64_t{first} * clusterBytes_;
        const std::uint64_t bytes = std::min<std::uint64_t>(std::uint64_t{length} * clusterBytes_,
                                                            read.Bytes.size() - start);
        if (std::error_code error = ReadVolume(ClusterOffset(chain[first]),
                                               std::span<char>(read.Bytes).subspan(start, bytes)))
            return fail(error);
    }
    read.Result = TReadResult::Read;
    return read;
}

std::variant<std::uint32_t, std::error_code>
TFatFileSystem::ReadAttributes(std::string_view name) const {
    TRootDirectory root;
    std::optional<TRootEntry> found;
    if (std::error_code error = FindFile(name, root, found))
        return error;
    return std::uint32_t{found->Entry.Attributes};
}

std::error_code TFatFileSystem::WriteAttributes(std::string_view name, std::uint32_t attributes,
                                                TFlush flush) {
    if (std::error_code error = EnsureChecked())
        return error;
    TRootDirectory root;
    std::optional<TRootEntry> found;
    if (std::error_code error = FindFile(name, root, found))
        return error;
    TDirectoryEntry entry = found->Entry;
    entry.Attributes = static_cast<std::uint8_t>((entry.Attributes & ~kFileAttributeBits) |
                                                 (attributes & kFileAttributeBits));
    if (entry.Attributes == found->Entry.Attributes)
        return {};
    root.Store(found->Slot, entry);
    if (std::error_code error = WriteEntrySectors(root, {found->Slot}))
        return error;
    return Flush(flush);
}

std::error_code TFatFileSystem::Replace(std::string_view name,
                                        std::span<const std::string_view> pieces, TFlush flush) {
    const std::uint64_t size = TotalBytes(pieces);
    if (size > 0xFFFFFFFFu)
        return std::make_error_code(std::errc::file_too_large);
    if (std::error_code error = EnsureChecked())
        return error;
    TRootDirectory root;
    std::optional<TRootEntry> found;
    if (std::error_code error = FindEntry(name, root, found))
        return error;
    if (found && (found->Entry.IsDirectory() || found->Entry.IsVolumeLabel()))
        return make_error_code(EFatError::NotAFile);
    // The check of the whole volume proved that no other chain shares it.
    std::vector<std::uint32_t> oldChain;
    if (found)
        if (std::error_code error = WholeChain(found->Entry, oldChain))
            return error;

    TFsInfoState fsInfo;
    if (std::error_code error = ReadFsInfo(fsInfo))
        return error;
    const std::vector<char> fsInfoBefore = fsInfo.Sector;
    const std::uint64_t dataClusters = (size + clusterBytes_ - 1) / clusterBytes_;
    // Where the entry goes and where the save's note goes. A new file in a
    // full FAT32 root first grows the root by an empty cluster, which then
    // holds both; a full FAT12/16 root has no slot for a note, and the save
    // goes on without one.
    std::vector<std::size_t> freeSlots = FreeSlots(root, found ? 1 : 2);
    const bool growRoot = !found && freeSlots.empty();
    if (growRoot && (geometry_.Type != TFatType::Fat32 ||
                     root.Bytes.size() + clusterBytes_ > kMaxDirectoryBytes))
        return std::make_error_code(std::errc::no_space_on_device);
    if (dataClusters + (growRoot ? 1 : 0) > geometry_.ClusterCount)
        return std::make_error_code(std::errc::no_space_on_device);
    const std::uint32_t hint = fsInfo.Present ? fsInfo.Info.NextFree : 2;
    // The root's new cluster, where it can be, one whose entry lies in the
    // same FAT sector as the root's last: its end mark and the link to it
    // then go in one write of each copy, which no cut can split.
    std::uint32_t rootCluster = 0;
    bool rootLinkAtOnce = false;
    if (growRoot) {
        if (std::error_code error =
                FreeInSameSector(root.Clusters.back(), rootCluster, rootLinkAtOnce))
            return error;
    }
    std::vector<std::uint32_t> fresh;
    if (std::error_code error = table_.FindFree(
            static_cast<std::uint32_t>(dataClusters + (growRoot ? 1 : 0)), hint, fresh))
        return error;
    if (growRoot) {
        if (!rootLinkAtOnce)
            rootCluster = fresh.back();
        // The data takes the others.
        if (auto taken = std::find(fresh.begin(), fresh.end(), rootCluster); taken != fresh.end())
            fresh.erase(taken);
        else
            fresh.pop_back();
    }
    const std::vector<std::uint32_t>& newChain = fresh;
    const bool countKnown = CountKnown(fsInfo);

    // Everything below writes. Until the entry is written, a failure puts
    // back what was written, so that the image is as it was; the data
    // written into free clusters stays, unseen.
    TSlotUndo noteUndo;
    TSlotUndo entryUndo;
    bool chainWritten = false;
    bool rootTaken = false; // the root's new cluster marked in use
    bool rootGrown = false; // and linked
    auto fail = [&](std::error_code error) {
        // Each step back is tried only while the ones before it held: what
        // is not put back stays named by the note, for the next start.
        if (!entryUndo.Slots.empty() && (UndoSlots(root, entryUndo) || disk_.Flush()))
            return error;
        if (chainWritten) {
            for (std::uint32_t cluster : newChain)
                if (table_.Set(cluster, 0))
                    return error;
            if (table_.Commit() || disk_.Flush())
                return error;
        }
        if (UndoSlots(root, noteUndo))
            return error;
        // The root's last link taken back before its cluster is freed, so
        // that the root never leads to a free cluster; in one write where
        // both entries lie in one sector.
        if (rootGrown &&
            (table_.Set(root.Clusters[root.Clusters.size() - 2], table_.EndOfChain()) ||
             (!rootLinkAtOnce && (table_.Commit() || disk_.Flush()))))
            return error;
        if (rootTaken && (table_.Set(rootCluster, 0) || table_.Commit()))
            return error;
        if (countKnown && fsInfoBefore != fsInfo.Sector &&
            WriteVolume(std::uint64_t{fsInfoSector_} * geometry_.BytesPerSector, fsInfoBefore))
            return error;
        (void)Flush(flush); // the save has failed whether or not this reaches the disk
        return error;
    };

    // Until the save ends, the free count is "unknown", which the FAT's
    // readers take as a reason to count, never as a wrong number.
    if (countKnown)
        if (std::error_code error = WriteFsInfo(fsInfo, kFsInfoUnknown, fsInfo.Info.NextFree))
            return fail(error);
    // The root's new cluster: zeroed, ending its own chain, then linked, so
    // that the root never leads to a free cluster. Where the two entries lie
    // in different FAT sectors, a cut between them leaves that one cluster
    // lost, and the copies differing in it: no note can be kept before the
    // root has room for one, and the next start refuses the volume for a
    // disk check.
    if (growRoot) {
        const std::vector<char> empty(clusterBytes_, '\0');
        if (std::error_code error = WriteVolume(ClusterOffset(rootCluster), empty))
            return fail(error);
        if (std::error_code error = disk_.Flush())
            return fail(error);
        rootTaken = true;
        if (std::error_code error = table_.Set(rootCluster, table_.EndOfChain()))
            return fail(error);
        if (!rootLinkAtOnce) {
            if (std::error_code error = table_.Commit())
                return fail(error);
            if (std::error_code error = disk_.Flush())
                return fail(error);
        }
        root.Bytes.resize(root.Bytes.size() + clusterBytes_, '\0');
        root.SegmentOffsets.push_back(ClusterOffset(rootCluster));
        root.Clusters.push_back(rootCluster);
        root.SlotCount = root.Bytes.size() / kDirectoryEntryBytes;
        rootGrown = true;
        if (std::error_code error =
                table_.Set(root.Clusters[root.Clusters.size() - 2], rootCluster))
            return fail(error);
        if (std::error_code error = table_.Commit())
            return fail(error);
        if (std::error_code error = disk_.Flush())
            return fail(error);
        freeSlots = FreeSlots(root, 2);
    }
    const std::size_t slot = found ? found->Slot : freeSlots.front();
    const std::size_t noteIndex = found ? 0 : 1;
    // No slot to spare: the save keeps no note.
    const bool noted = freeSlots.size() > noteIndex;
    const std::size_t noteSlot = noted ? freeSlots[noteIndex] : 0;

    // The note and the data, which no reader sees yet, reach the disk
    // before the chain that the note names.
    if (noted) {
        std::array<char, kDirectoryEntryBytes> note{};
        StoreSaveRecord(note, {newChain.empty() ? 0 : newChain.front(),
                               oldChain.empty() ? 0 : oldChain.front()});
        if (std::error_code error = PlaceInSlot(root, noteSlot, note, noteUndo))
            return fail(error);
    }
    if (std::error_code error = WriteData(newChain, pieces))
        return fail(error);
    if (std::error_code error = disk_.Flush())
        return fail(error);

    // The new chain, linked from its head, and on the disk before the entry.
    chainWritten = true;
    for (std::size_t i = 0; i < newChain.size(); ++i)
        if (std::error_code error = table_.Set(
                newChain[i], i + 1 < newChain.size() ? newChain[i + 1] : table_.EndOfChain()))
            return fail(error);
    if (std::error_code error = table_.Commit())
        return fail(error);
    if (std::error_code error = disk_.Flush())
        return fail(error);

    // The one write that swaps the old file for the new.
    const TDosTime now = DosLocalTimeNow();
    TDirectoryEntry entry;
    if (found) {
        entry = found->Entry;
    } else {
        entry.Name = *ToShortName(name);
        entry.CreateTenths = now.Tenths;
        entry.CreateTime = now.Time;
        entry.CreateDate = now.Date;
    }
    entry.Attributes |= kAttributeArchive;
    const std::uint32_t start = newChain.empty() ? 0 : newChain.front();
    if (geometry_.Type == TFatType::Fat32)
        entry.FirstClusterHigh = static_cast<std::uint16_t>(start >> 16);
    entry.FirstClusterLow = static_cast<std::uint16_t>(start & 0xFFFF);
    entry.Size = static_cast<std::uint32_t>(size);
    entry.WriteTime = now.Time;
    entry.WriteDate = now.Date;
    entry.AccessDate = now.Date;
    std::array<char, kDirectoryEntryBytes> entryBytes{};
    StoreDirectoryEntry(entryBytes, entry);
    if (std::error_code error = PlaceInSlot(root, slot, entryBytes, entryUndo))
        return fail(error);
    // From here the new file may be in place: nothing is put back. What a
    // failure leaves, the note names for the next start.
    if (std::error_code error = disk_.Flush())
        return error;

    // The old clusters freed, on the disk before the note goes. Failing to
    // free them leaves them lost, which the note marks as ours for the next
    // start; the save itself is done, so such a failure is not the save's.
    if (!oldChain.empty() && (FreeChains({oldChain}) || disk_.Flush()))
        return {};
    const std::uint32_t nextFree = fresh.empty() ? fsInfo.Info.NextFree : fresh.back();
    const std::uint32_t freeCount =
        CountAfter(countKnown, fsInfo.Info.FreeCount, fresh.size() + (growRoot ? 1 : 0),
                   oldChain.size(), geometry_.ClusterCount);
    if ((countKnown || !fresh.empty() || growRoot) && WriteFsInfo(fsInfo, freeCount, nextFree))
        return {};
    if (noted) {
        // As above: a note left in place names nothing lost, and the next
        // start clears it.
        StoreClearedSlot(std::span<char>(root.Bytes)
                             .subspan(noteSlot * kDirectoryEntryBytes, kDirectoryEntryBytes));
        if (WriteEntrySectors(root, {noteSlot}))
            return {};
    }
    (void)Flush(flush); // as above: the file is saved whether this reaches the disk or not
    return {};
}

std::error_code TFatFileSystem::RemoveEntries(TRootDirectory& root,
                                              const std::vector<TRootEntry>& entries,
                                              TFlush flush) {
    std::vector<std::vector<std::uint32_t>> chains;
    std::uint64_t clusters = 0;
    for (const TRootEntry& entry : entries) {
        chains.emplace_back();
        if (std::error_code error = WholeChain(entry.Entry, chains.back()))
            return error;
        clusters += chains.back().size();
    }
    TFsInfoState fsInfo;
    if (std::error_code error = ReadFsInfo(fsInfo))
        return error;
    const bool countKnown = CountKnown(fsInfo);
    if (countKnown && clusters != 0)
        if (std::error_code error = WriteFsInfo(fsInfo, kFsInfoUnknown, fsInfo.Info.NextFree))
            return error;

    // Each entry deleted under a name of our removed temporary files, so that
    // its deleted entry, which still names its chain, tells the next start
    // that the chain is ours should a cut leave it lost.
    std::vector<std::size_t> slots;
    for (const TRootEntry& entry : entries) {
        for (std::size_t slot : entry.LongNameSlots) {
            root.MarkDeleted(slot);
            slots.push_back(slot);
        }
        TDirectoryEntry removed = entry.Entry;
        char digits[8];
        std::snprintf(digits, sizeof digits, "%05X", static_cast<unsigned>(entry.Slot & 0xFFFFF));
        const std::string noteName = std::string("~QB") + digits + ".TMP";
        removed.Name = *ToShortName(noteName);
        removed.Name[0] = static_cast<char>(kEntryDeletedMarker);
        root.Store(entry.Slot, removed);
        slots.push_back(entry.Slot);
    }
    std::sort(slots.begin(), slots.end());
    if (slots.empty())
        return {};
    if (std::error_code error = WriteEntrySectors(root, slots))
        return error;
    if (std::error_code error = disk_.Flush())
        return error;
    // The files are gone; clusters that cannot be freed are only lost, and
    // named by the deleted entries for the next start.
    if (clusters == 0 || FreeChains(chains) || disk_.Flush())
        return {};
    if (countKnown &&
        WriteFsInfo(fsInfo,
                    CountAfter(true, fsInfo.Info.FreeCount, 0, clusters, geometry_.ClusterCount),
                    fsInfo.Info.NextFree))
        return {};
    // The chains are free: the deleted entries name nothing any more.
    std::vector<std::size_t> notes;
    for (const TRootEntry& entry : entries) {
        StoreClearedSlot(std::span<char>(root.Bytes)
                             .subspan(entry.Slot * kDirectoryEntryBytes, kDirectoryEntryBytes));
        notes.push_back(entry.Slot);
    }
    if (WriteEntrySectors(root, notes))
        return {};
    (void)Flush(flush); // as above: the files are removed whether this reaches the disk or not
    return {};
}

std::error_code TFatFileSystem::Remove(std::string_view name, TFlush flush) {
    if (std::error_code error = EnsureChecked())
        return error;
    TRootDirectory root;
    std::optional<TRootEntry> found;
    if (std::error_code error = FindFile(name, root, found))
        return error;
    if (found->Entry.IsDirectory() || found->Entry.IsVolumeLabel())
        return make_error_code(EFatError::NotAFile);
    return RemoveEntries(root, {*found}, flush);
}

std::error_code TFatFileSystem::Rename(std::string_view from, std::string_view to, TFlush flush) {
    const std::optional<TShortName> newName = ToShortName(to);
    if (!newName)
        return make_error_code(EFatError::NotShortName);
    if (std::error_code error = EnsureChecked())
        return error;
    TRootDirectory root;
    std::optional<TRootEntry> found;
    if (std::error_code error = FindFile(from, root, found))
        return error;
    if (found->Entry.IsVolumeLabel())
        return make_error_code(EFatError::NotAFile);
    if (ShortNameText(found->Entry.Name) == ShortNameText(*newName))
        return {};
    for (const TRootEntry& other : LiveEntries(root))
        if (!other.Entry.IsVolumeLabel() &&
            ShortNameText(other.Entry.Name) == ShortNameText(*newName))
            return std::make_error_code(std::errc::file_exists);
    std::vector<std::size_t> slots = found->LongNameSlots;
    for (std::size_t slot : slots)
        root.MarkDeleted(slot);
    TDirectoryEntry entry = found->Entry;
    entry.Name = *newName;
    entry.CaseFlags = 0; // the letter case it kept was the old name's
    root.Store(found->Slot, entry);
    slots.push_back(found->Slot);
    if (std::error_code error = WriteEntrySectors(root, slots))
        return error;
    return Flush(flush);
}

std::variant<std::vector<std::string>, std::error_code> TFatFileSystem::RootNames() const {
    table_.Discard();
    TRootDirectory root;
    if (std::error_code error = ReadRoot(root))
        return error;
    std::vector<std::string> names;
    for (const TRootEntry& entry : LiveEntries(root))
        if (!entry.Entry.IsVolumeLabel())
            names.push_back(ShortNameText(entry.Entry.Name));
    return names;
}

std::variant<std::string, std::error_code> TFatFileSystem::RootLabel() const {
    table_.Discard();
    TRootDirectory root;
    if (std::error_code error = ReadRoot(root))
        return error;
    for (const TRootEntry& entry : LiveEntries(root)) {
        if (!entry.Entry.IsVolumeLabel())
            continue;
        std::string label(entry.Entry.Name.begin(), entry.Entry.Name.end());
        if (static_cast<std::uint8_t>(label.front()) == kEntryKanjiMarker)
            label.front() = static_cast<char>(kEntryDeletedMarker);
        while (!label.empty() && label.back() == ' ')
            label.pop_back();
        return label;
    }
    return std::string();
}

bool TFatFileSystem::HoldsOrAwaits(std::string_view name) const {
    auto listed = RootNames();
    const std::vector<std::string>* present = std::get_if<std::vector<std::string>>(&listed);
    return present && (Listed(*present, name) ||
                       Listed(*present, std::string(kWaitingPrefix) + std::string(name)));
}

std::error_code TFatFileSystem::Repair(const TVolumeCheck& check,
                                       std::span<const std::string_view> names) {
    // Lost chains of ours freed and the FAT copies mended, on the disk
    // before the notes that name them are cleared.
    const std::uint64_t writesBefore = Writes();
    if (!check.OurLostChains.empty())
        if (std::error_code error = FreeChains(check.OurLostChains))
            return error;
    for (std::uint32_t cluster : check.CopiesToMend) {
        std::uint32_t value = 0;
        // Set to what it is: the entry's sector of the first copy is written
        // to every copy.
        if (std::error_code error = table_.Get(cluster, value))
            return error;
        if (std::error_code error = table_.Set(cluster, value))
            return error;
    }
    if (std::error_code error = table_.Commit())
        return error;
    if (Writes() != writesBefore)
        if (std::error_code error = disk_.Flush())
            return error;

    TRootDirectory root;
    if (std::error_code error = ReadRoot(root))
        return error;
    if (!check.NoteSlots.empty()) {
        for (std::size_t slot : check.NoteSlots)
            StoreClearedSlot(std::span<char>(root.Bytes)
                                 .subspan(slot * kDirectoryEntryBytes, kDirectoryEntryBytes));
        if (std::error_code error = WriteEntrySectors(root, check.NoteSlots))
            return error;
    }

    // The leftovers in the root, removed at once.
    std::error_code first;
    auto keep = [&](std::error_code error) {
        if (error && !first)
            first = error;
    };
    const std::vector<TRootEntry> live = LiveEntries(root);
    auto entryNamed = [&](std::string_view name) -> const TRootEntry* {
        const std::optional<TShortName> stored = ToShortName(name);
        for (const TRootEntry& entry : live)
            if (stored && !entry.Entry.IsVolumeLabel() &&
                ShortNameText(entry.Entry.Name) == ShortNameText(*stored))
                return &entry;
        return nullptr;
    };
    std::vector<TRootEntry> leftovers;
    std::vector<std::pair<std::string, std::string>> renames;
    for (const TRootEntry& entry : live)
        if (!entry.Entry.IsVolumeLabel() && !entry.Entry.IsDirectory() &&
            IsTemporaryFileName(ShortNameText(entry.Entry.Name)))
            leftovers.push_back(entry);
    for (std::string_view name : names) {
        const std::string waiting = std::string(kWaitingPrefix) + std::string(name);
        const TRootEntry* waits = entryNamed(waiting);
        if (!waits || waits->Entry.IsDirectory())
            continue;
        if (entryNamed(name))
            leftovers.push_back(*waits);
        else
            renames.emplace_back(waiting, std::string(name));
    }
    if (!leftovers.empty())
        keep(RemoveEntries(root, leftovers, TFlush::No));
    for (const auto& [from, to] : renames)
        keep(Rename(from, to, TFlush::No));

    // FSInfo's free count, which a cut save leaves "unknown", put right.
    TFsInfoState fsInfo;
    keep(ReadFsInfo(fsInfo));
    if (fsInfo.Present) {
        std::uint32_t freeClusters = check.FreeClusters;
        if (Writes() != writesBefore) {
            TFatCopy entries;
            keep(table_.ReadCopy(geometry_.ActiveFat, entries));
            freeClusters = 0;
            for (std::uint32_t cluster = 2; cluster < entries.Count(); ++cluster)
                freeClusters += table_.Value(entries.Stored(cluster)) == 0 ? 1 : 0;
        }
        if (!first && fsInfo.Info.FreeCount != freeClusters)
            keep(WriteFsInfo(fsInfo, freeClusters, fsInfo.Info.NextFree));
    }
    return first;
}

std::error_code TFatFileSystem::RemoveSaveLeftovers(std::span<const std::string_view> names,
                                                    TFlush flush) {
    const std::uint64_t writesBefore = Writes();
    TVolumeCheck check;
    if (freshCheck_ && writesAtCheck_ == writesBefore) {
        // The open has just checked the volume, with the image held against
        // every other writer since and nothing written: a second walk would
        // read the same.
        check = std::move(*freshCheck_);
    } else if (std::error_code error = CheckWholeVolume(check)) {
        freshCheck_.reset();
        return error;
    }
    freshCheck_.reset();
    damage_ = check.Damage;
    checked_ = damage_.empty();
    if (!checked_)
        return make_error_code(EFatError::VolumeNeedsDiskCheck);
    std::error_code first = Repair(check, names);
    if (Writes() != writesBefore)
        if (std::error_code error = Flush(flush); error && !first)
            first = error;
    return first;
}

} // namespace quorbin
