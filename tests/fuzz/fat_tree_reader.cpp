// The whole tree of a FAT volume, read with offsets of its own.
#include "fat_tree_reader.h"

#include <optional>
#include <set>
#include <vector>

namespace quorbin::fuzz {

namespace {

// Boot sector fields, by their place in the sector.
constexpr std::size_t kBytesPerSector = 11;
constexpr std::size_t kSectorsPerCluster = 13;
constexpr std::size_t kReservedSectors = 14;
constexpr std::size_t kFatCount = 16;
constexpr std::size_t kRootEntryCount = 17;
constexpr std::size_t kTotalSectors16 = 19;
constexpr std::size_t kFatSectors16 = 22;
constexpr std::size_t kTotalSectors32 = 32;
constexpr std::size_t kFatSectors32 = 36;
constexpr std::size_t kExtendedFlags = 40;
constexpr std::size_t kRootCluster = 44;
constexpr std::uint32_t kMirroringDisabled = 0x80;
constexpr std::uint32_t kActiveFatMask = 0x0F;

// Directory entry fields.
constexpr std::size_t kEntryBytes = 32;
constexpr std::size_t kEntryAttributes = 11;
constexpr std::size_t kEntryStartHigh = 20;
constexpr std::size_t kEntryStartLow = 26;
constexpr std::size_t kEntrySize = 28;
constexpr std::uint8_t kEndMark = 0x00;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kKanjiE5 = 0x05; // a name that starts with 0xE5
constexpr std::uint8_t kLongName = 0x0F;
constexpr std::uint8_t kVolumeLabel = 0x08;
constexpr std::uint8_t kDirectory = 0x10;

// The reader's bounds.
constexpr std::size_t kMaxDirectoryEntries = 65536;
// The root is depth 0 and a folder is entered only while depth + 1 is below this, so the deepest
// folder read is at depth 15.
constexpr std::size_t kMaxDepth = 16;
constexpr std::size_t kMaxEntries = 4096;
// Summed over every chain one reader follows, not per file. FAT12/16's fixed root is not counted,
// since it is not read through a chain.
constexpr std::uint64_t kMaxBytesRead = 8u * 1024 * 1024;

enum class TType { Fat12, Fat16, Fat32 };

// Goes from the last byte to the first, so the bytes 34 12 give 0x1234. The cast stops a char
// above 0x7F from being sign-extended into the higher bits. The caller must keep at + width within
// `bytes`, as the indexing is unchecked, and width at most 4.
std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// Starts are byte offsets from the beginning of the volume. A value exists only once ReadGeometry
// has accepted it, and the reader's unchecked offsets depend on those checks.
struct TGeometry {
    TType Type = TType::Fat12;
    std::uint64_t SectorBytes = 0;
    std::uint64_t ClusterBytes = 0;
    std::uint64_t FatStart = 0; // of the first copy, in bytes
    std::uint64_t FatBytes = 0; // of one copy
    unsigned FatCount = 0;
    std::uint64_t RootStart = 0; // FAT12/16's fixed root
    std::uint64_t RootEntries = 0;
    std::uint64_t DataStart = 0;
    std::uint32_t Clusters = 0;
    std::uint32_t RootCluster = 0; // FAT32's
    std::uint32_t ExtendedFlags = 0;
};

// Refuses a volume unless its FATs, root and data clusters all lie inside the bytes given. The
// first 512 bytes cover every field read here, and zero fields are refused before anything is
// divided by them.
std::optional<TGeometry> ReadGeometry(std::string_view volume) {
    if (volume.size() < 512)
        return std::nullopt;
    TGeometry g;
    g.SectorBytes = Little(volume, kBytesPerSector, 2);
    const std::uint64_t sectorsPerCluster = Little(volume, kSectorsPerCluster, 1);
    const std::uint64_t reserved = Little(volume, kReservedSectors, 2);
    g.FatCount = Little(volume, kFatCount, 1);
    g.RootEntries = Little(volume, kRootEntryCount, 2);
    const std::uint64_t total = Little(volume, kTotalSectors16, 2) != 0
                                    ? Little(volume, kTotalSectors16, 2)
                                    : Little(volume, kTotalSectors32, 4);
    const std::uint64_t fatSectors = Little(volume, kFatSectors16, 2) != 0
                                         ? Little(volume, kFatSectors16, 2)
                                         : Little(volume, kFatSectors32, 4);
    if (g.SectorBytes == 0 || sectorsPerCluster == 0 || reserved == 0 || g.FatCount == 0 ||
        fatSectors == 0 || total == 0)
        return std::nullopt;
    g.ClusterBytes = g.SectorBytes * sectorsPerCluster;
    g.FatStart = reserved * g.SectorBytes;
    g.FatBytes = fatSectors * g.SectorBytes;
    g.RootStart = g.FatStart + g.FatCount * g.FatBytes;
    // Rounded up to whole sectors: 20 entries take 640 bytes, so 2 sectors of 512. With no fixed
    // root entries this is 0.
    const std::uint64_t rootSectors =
        (g.RootEntries * kEntryBytes + g.SectorBytes - 1) / g.SectorBytes;
    // The 64-bit type keeps these sums from wrapping, whatever the fields hold. Requiring
    // dataSector below `total`, and `total` within the volume, also places the FAT copies and the
    // fixed root inside it.
    const std::uint64_t dataSector = reserved + g.FatCount * fatSectors + rootSectors;
    if (dataSector >= total || total * g.SectorBytes > volume.size())
        return std::nullopt;
    const std::uint64_t clusters = (total - dataSector) / sectorsPerCluster;
    g.DataStart = dataSector * g.SectorBytes;
    // The cluster count alone decides the type: 4084 is still FAT12, 4085 is FAT16, and 65525 is
    // the first FAT32 count.
    g.Type = clusters < 4085 ? TType::Fat12 : clusters < 65525 ? TType::Fat16 : TType::Fat32;
    // Every entry of every cluster within each FAT.
    const std::uint64_t entryBytes = g.Type == TType::Fat12
                                         ? (clusters + 2) * 3 / 2 + 1
                                         : (clusters + 2) * (g.Type == TType::Fat16 ? 2 : 4);
    // Lets Next read any data cluster's entry without a check of its own. With 101 clusters on
    // FAT12 the last is number 102, whose entry takes bytes 153 and 154; entryBytes is 103 * 3 / 2
    // + 1 = 155, just enough. The upper limit keeps cluster numbers below the end marks.
    if (clusters == 0 || clusters > 0x0FFFFFF0 || entryBytes > g.FatBytes)
        return std::nullopt;
    g.Clusters = static_cast<std::uint32_t>(clusters);
    // On FAT12/16 these offsets hold other data, so both fields stay 0 there.
    if (g.Type == TType::Fat32) {
        g.RootCluster = Little(volume, kRootCluster, 4);
        g.ExtendedFlags = Little(volume, kExtendedFlags, 2);
    }
    return g;
}

// Reads one tree through one FAT copy. The listing, the folders seen and the byte count build up
// across the recursion and are never reset, so a reader serves for a single List call. It holds a
// view, so the volume's bytes must outlive it.
class TTreeReader {
public:
    TTreeReader(std::string_view volume, const TGeometry& geometry, unsigned copy)
        : volume_(volume), g_(geometry), fat_(geometry.FatStart + copy * geometry.FatBytes) {}

    // FAT32's root is a cluster chain like any folder, while FAT12/16's is a fixed area handed on
    // as a single piece. If the FAT32 chain cannot be read, Listed stays false and there are no
    // entries.
    TTreeListing List() {
        std::vector<std::string> root;
        if (g_.Type == TType::Fat32) {
            // Marked first, so that a subfolder pointing back at the root is listed but not
            // entered.
            seenFolders_.insert(g_.RootCluster);
            if (!ChainBytes(g_.RootCluster, std::nullopt, root))
                return listing_;
        } else {
            root.push_back(std::string(volume_.substr(g_.RootStart, g_.RootEntries * kEntryBytes)));
        }
        listing_.Listed = true;
        ReadFolder(root, "", 0, false);
        return listing_;
    }

private:
    // Numbering starts at 2, so 100 clusters are 2 to 101. The first test keeps the subtraction
    // from wrapping.
    bool IsData(std::uint32_t cluster) const { return cluster >= 2 && cluster - 2 < g_.Clusters; }

    // Call only with a cluster that passed IsData; otherwise the offset may lie outside the FAT.
    std::uint32_t Next(std::uint32_t cluster) const {
        switch (g_.Type) {
        case TType::Fat12: {
            // Two 12-bit entries share three bytes. Cluster 4 is the low 12 bits of the pair at
            // offset 6, cluster 5 the high 12 bits of the pair at offset 7.
            const std::uint32_t pair = Little(volume_, fat_ + cluster + cluster / 2, 2);
            return cluster % 2 ? pair >> 4 : pair & 0x0FFF;
        }
        case TType::Fat16:
            return Little(volume_, fat_ + cluster * 2, 2);
        case TType::Fat32:
            break;
        }
        // The top four bits are not part of a FAT32 cluster number.
        return Little(volume_, fat_ + cluster * 4, 4) & 0x0FFFFFFF;
    }

    // Free and bad-cluster marks are not ends; ChainBytes goes on to them and IsData then refuses
    // them.
    bool IsEnd(std::uint32_t value) const {
        const std::uint32_t first = g_.Type == TType::Fat12   ? 0x0FF8
                                    : g_.Type == TType::Fat16 ? 0xFFF8
                                                              : 0x0FFFFFF8;
        return value >= first;
    }

    // The clusters' bytes from `start`: `size` bytes' worth (a file), or up
    // to the chain's end (a folder). False when the chain is broken, loops
    // or goes past the bounds.
    bool ChainBytes(std::uint32_t start, std::optional<std::uint64_t> size,
                    std::vector<std::string>& clusters) {
        // A file of 1025 bytes in 512-byte clusters needs 3. A folder gets 2 MiB worth of
        // clusters, and at least one where a single cluster is larger than that.
        const std::uint64_t limit =
            size ? (*size + g_.ClusterBytes - 1) / g_.ClusterBytes
                 : std::max<std::uint64_t>(1, kMaxDirectoryEntries * kEntryBytes / g_.ClusterBytes);
        if (size && *size == 0)
            return start == 0 || IsData(start);
        if (size && limit > g_.Clusters)
            return false; // more clusters than the volume has
        std::set<std::uint32_t> seen;
        std::uint32_t cluster = start;
        for (std::uint64_t i = 0; i < limit; ++i) {
            // A cluster met twice means the chain loops.
            if (!IsData(cluster) || !seen.insert(cluster).second)
                return false;
            // Clearing Complete tells a reader that gave up from a chain that is broken; both
            // return false.
            if (bytesRead_ + g_.ClusterBytes > kMaxBytesRead) {
                listing_.Complete = false;
                return false;
            }
            bytesRead_ += g_.ClusterBytes;
            clusters.push_back(std::string(volume_.substr(
                g_.DataStart + std::uint64_t{cluster - 2} * g_.ClusterBytes, g_.ClusterBytes)));
            const std::uint32_t next = Next(cluster);
            // A folder may end at any cluster, but a file's chain that ends before its size is
            // covered counts as broken.
            if (IsEnd(next))
                return !size || i + 1 == limit;
            cluster = next;
        }
        // A file's chain may go on past its size; a folder may be no longer.
        return size.has_value();
    }

    // Adds each entry to the listing and goes into subfolders depth first. `pieces` holds one
    // string per cluster, or the whole fixed root.
    void ReadFolder(const std::vector<std::string>& pieces, const std::string& path,
                    std::size_t depth, bool hasDots) {
        std::map<std::string, int> met;
        for (const std::string& piece : pieces)
            for (std::size_t at = 0; at + kEntryBytes <= piece.size(); at += kEntryBytes) {
                const std::string_view slot = std::string_view(piece).substr(at, kEntryBytes);
                const auto first = static_cast<std::uint8_t>(slot[0]);
                // Ends the whole folder, later pieces included, not just this cluster.
                if (first == kEndMark)
                    return;
                const auto attributes = static_cast<std::uint8_t>(slot[kEntryAttributes]);
                if (first == kDeleted || (attributes & 0x3F) == kLongName ||
                    (attributes & kVolumeLabel) != 0)
                    continue;
                // These name the folder itself and its parent, not children. The root has none, so
                // there such a name is listed like any other.
                if (hasDots && first == '.')
                    continue;
                // Callers further up stop at their next live entry too, since the listing stays
                // full.
                if (listing_.Entries.size() >= kMaxEntries) {
                    listing_.Complete = false;
                    return;
                }
                TTreeEntry entry;
                entry.Name = NameOf(slot, first);
                entry.Folder = (attributes & kDirectory) != 0;
                // Without the suffix, a second entry of the same name would replace the first in
                // the map. entry.Name itself stays without it.
                const std::string name =
                    entry.Name +
                    (++met[entry.Name] > 1 ? "#" + std::to_string(met[entry.Name]) : "");
                const std::string key = path.empty() ? name : path + "/" + name;
                const std::uint32_t start =
                    (g_.Type == TType::Fat32 ? Little(slot, kEntryStartHigh, 2) << 16 : 0) |
                    Little(slot, kEntryStartLow, 2);
                std::vector<std::string> clusters;
                if (!entry.Folder) {
                    const std::uint32_t size = Little(slot, kEntrySize, 4);
                    entry.Readable = ChainBytes(start, size, clusters);
                    if (entry.Readable)
                        for (const std::string& cluster : clusters)
                            entry.Bytes += cluster;
                    // Cuts the slack of the last cluster: 3 clusters of 512 give 1536 bytes, cut
                    // to a size of 1025.
                    entry.Bytes.resize(entry.Readable ? size : 0);
                    listing_.Entries[key] = std::move(entry);
                    continue;
                }
                // A folder met twice, or too deep, is not read again.
                entry.Readable = depth + 1 < kMaxDepth && seenFolders_.insert(start).second &&
                                 ChainBytes(start, std::nullopt, clusters);
                // Copied out because the next line moves `entry` away.
                const bool readable = entry.Readable;
                listing_.Entries[key] = std::move(entry);
                if (readable)
                    ReadFolder(clusters, key, depth + 1, true);
            }
    }

    // Only trailing spaces are padding, so "README  " with "TXT" becomes "README.TXT". Letters
    // outside a to z stay as stored.
    static std::string NameOf(std::string_view slot, std::uint8_t first) {
        std::string base(slot.substr(0, 8));
        std::string extension(slot.substr(8, 3));
        if (first == kKanjiE5)
            base[0] = static_cast<char>(kDeleted);
        auto trim = [](std::string& text) {
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
        };
        trim(base);
        trim(extension);
        for (std::string* part : {&base, &extension})
            for (char& c : *part)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
        return extension.empty() ? base : base + "." + extension;
    }

    std::string_view volume_;
    TGeometry g_;
    std::uint64_t fat_;
    // Start clusters over the whole tree, not one path, so folders that share a start are entered
    // once.
    std::set<std::uint32_t> seenFolders_;
    std::uint64_t bytesRead_ = 0;
    TTreeListing listing_;
};

} // namespace

TFatCopies ReadFatCopies(std::string_view volume) {
    TFatCopies copies;
    const std::optional<TGeometry> g = ReadGeometry(volume);
    if (!g)
        return copies;
    copies.Known = true;
    copies.Count = g->FatCount;
    // Flags of 0x81 mean that only copy 1, the second, is in use. Otherwise the defaults stand:
    // mirrored, with copy 0 active.
    if (g->Type == TType::Fat32 && (g->ExtendedFlags & kMirroringDisabled) != 0) {
        copies.Mirrored = false;
        copies.Active = g->ExtendedFlags & kActiveFatMask;
    }
    // Each copy is compared with the first; a single copy counts as equal.
    copies.Equal = true;
    for (unsigned copy = 1; copy < g->FatCount; ++copy)
        copies.Equal =
            copies.Equal && volume.substr(g->FatStart, g->FatBytes) ==
                                volume.substr(g->FatStart + copy * g->FatBytes, g->FatBytes);
    return copies;
}

// An unusable geometry or a copy number past the count gives an empty listing with Listed false,
// though Complete is still true, so callers must check Listed first.
TTreeListing ListTree(std::string_view volume, unsigned fatCopy) {
    const std::optional<TGeometry> g = ReadGeometry(volume);
    if (!g || fatCopy >= g->FatCount)
        return {};
    return TTreeReader(volume, *g, fatCopy).List();
}

} // namespace quorbin::fuzz
