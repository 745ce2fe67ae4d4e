// The disk inside a qcow2: its header, extensions, L1 table, refcount table
// and snapshot table checked at the open, each L2 table when first used,
// so that no read or write goes where the file does not say it may;
// clusters added at the end of the file in an order that a cut never
// leaves worse than leaked.
#include "qcow2_disk.h"

#include "file_disk.h"
#include "inflate.h"

#include <algorithm>
#include <cstring>

namespace quorbin {

namespace {

// Reads and writes the disk held in a qcow2 file, with its errors as a category of their own. Open
// reads the header, extensions and tables, refuses what does not add up, and leaves the places of
// the structures sorted in metadata_. A read goes through Locate, which finds a cluster's entry by
// way of l1_ and the cached L2 tables, and then to the file, the decoder, zeros or the parent. A
// write changes a cluster in place or goes through AddCluster, which plans, writes the data,
// counts it, and only then points to it, with a flush between the steps. Both tables and counts
// are also held in memory, and are changed there after the file is.
class TQcow2Category : public std::error_category {
public:
    const char* name() const noexcept override { return "qcow2"; }
    std::string message(int code) const override {
        // There is no default label, so a compiler can warn when an enumerator has no words here;
        // a number that is none of them falls out of the switch to the last return.
        switch (static_cast<TQcow2Error>(code)) {
        case TQcow2Error::WritingRefused:
            return "the qcow2 image may only be read";
        case TQcow2Error::DamagedL2:
            return "an L2 table of the qcow2 image points where it may not (outside the file, off "
                   "a cluster boundary, onto its other structures, or with reserved bits set)";
        case TQcow2Error::SharedCluster:
            return "a cluster of the qcow2 image that the write would change is shared (its "
                   "refcount is above 1)";
        case TQcow2Error::DamagedCompressed:
            return "a compressed cluster of the qcow2 image does not decompress";
        case TQcow2Error::DamagedRefcount:
            return "the refcounts of the qcow2 image are damaged (a cluster in use counted 0, or "
                   "one past the file's end counted)";
        case TQcow2Error::Broken:
            return "an earlier write to the qcow2 image failed: open it again";
        case TQcow2Error::TooLarge:
            return "the qcow2 image cannot grow further";
        case TQcow2Error::DamagedReferences:
            return "the qcow2 image is damaged (a cluster of its file used twice, outside the "
                   "file, or not counted): nothing was written; run qemu-img check -r all on it";
        }
        return "unknown qcow2 error";
    }
};

std::error_code Fault(TQcow2Error error) {
    return Qcow2Error(error);
}

// The largest L1 table, refcount table and snapshot table taken, far
// beyond what QEMU writes (its own limits are 32 MB, 8 MB and 64 MB):
// enough for any disk, and a bound on what a damaged header makes the
// open read.
constexpr std::uint64_t kMaxL1Bytes = 32u * 1024 * 1024;
constexpr std::uint64_t kMaxRefcountTableBytes = 64u * 1024 * 1024;
constexpr std::uint64_t kMaxSnapshotTableBytes = 64u * 1024 * 1024;
constexpr std::uint32_t kMaxSnapshots = 65536;
// Offsets of clusters take bits 9 to 55 of an entry.
constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 56;
// Compressed clusters are measured in sectors of this size whatever the image's cluster size is.
constexpr std::uint64_t kSector = 512;
// How many counted clusters behind the file's end MakePlan steps over before it calls the
// refcounts damaged: about 4 GiB of them with 64 KiB clusters.
constexpr std::uint64_t kMostCountedPastTheEnd = 65536;
// The L2 tables kept at most, in bytes of their entries: room for a few
// hundred of 64 KiB clusters' tables, yet little in the browser's memory.
constexpr std::uint64_t kMostCachedL2Bytes = 2u * 1024 * 1024;

std::string Unreadable(std::error_code error) {
    return "it cannot be read: " + error.message();
}

// A multiple of unit stays as it is, and 0 stays 0: with a unit of 65536, 65536 gives 65536 and
// 65537 gives 131072. The sum value + unit - 1 must fit in 64 bits.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t unit) {
    return (value + unit - 1) / unit * unit;
}

// The longest text is "0x", 16 digits and the terminator, 19 bytes, so 24 are enough. The cast is
// there because std::uint64_t is not unsigned long long on every platform, which is what %llx
// takes.
std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// What is wrong with the header's own fields, or nothing.
std::optional<std::string> HeaderProblem(const TQcow2Header& header) {
    if (header.Magic != kQcow2Magic)
        return std::string("its magic is not a qcow2's");
    if (header.Version != 2 && header.Version != 3)
        return "its version " + std::to_string(header.Version) + " is not 2 or 3";
    // This must come before the shift below: a shift of a 64-bit value by 64 or more is undefined,
    // and every later size and index is worked out from clusterSize.
    if (header.ClusterBits < kQcow2MinClusterBits || header.ClusterBits > kQcow2MaxClusterBits)
        return "its cluster_bits of " + std::to_string(header.ClusterBits) +
               " is outside 9 to 21 (clusters of 512 bytes to 2 MB)";
    const std::uint64_t clusterSize = std::uint64_t{1} << header.ClusterBits;
    if (header.Version == 3 && header.HeaderLength < kQcow2V3HeaderSize)
        return "its header length of " + std::to_string(header.HeaderLength) +
               " bytes is too short for version 3";
    // ReadExtensions starts at HeaderLength and looks only at the first cluster, so the header has
    // to end within it.
    if (header.HeaderLength > clusterSize)
        return "its header length of " + std::to_string(header.HeaderLength) +
               " bytes is longer than its first cluster";
    if (header.CryptMethod > kQcow2LuksEncryption)
        return "its encryption method " + std::to_string(header.CryptMethod) + " is unknown";
    // The order is the power of two of a refcount's width in bits: 4 means 16 bits, 6 means 64,
    // the widest that the std::uint64_t counts here can hold.
    if (header.RefcountOrder > 6)
        return "its refcount order of " + std::to_string(header.RefcountOrder) +
               " is above 6 (refcounts wider than 64 bits)";
    // Leaves room to add a cluster to Size, which Open does when it rounds the disk up to whole
    // clusters; without this a huge Size would wrap round and seem to need a tiny L1 table.
    if (header.Size > ~std::uint64_t{0} - clusterSize)
        return "its disk size of " + std::to_string(header.Size) + " bytes overflows";
    return std::nullopt;
}

using TFeatureNames = std::vector<TQcow2FeatureName>;

std::string FeatureText(const TFeatureNames& names, std::uint8_t type, unsigned bit) {
    for (const TQcow2FeatureName& name : names)
        if (name.Type == type && name.Bit == bit) {
            // The name fills a field of fixed size and has no terminator when it takes all of it,
            // so the length is searched for no further than the field goes.
            const std::string text(name.Name.data(), strnlen(name.Name.data(), name.Name.size()));
            return "'" + text + "' (bit " + std::to_string(bit) + ")";
        }
    return "bit " + std::to_string(bit);
}

// A feature this program does not read the image with, or nothing. Only
// zstd leaves the structures as the check of references knows them: the
// others move the data (encryption, an external data file), widen the L2
// entries or are unknown.
std::optional<TLackedFeature> LackedReadFeature(const TQcow2Header& header,
                                                const TFeatureNames& names) {
    const std::uint64_t bits = header.IncompatibleFeatures;
    // HeaderProblem has already refused methods above LUKS, so one that is neither 0 nor AES is
    // LUKS here. The callers must run it first.
    if (header.CryptMethod != 0)
        return TLackedFeature{std::string("it is encrypted (") +
                                  (header.CryptMethod == kQcow2AesEncryption ? "AES" : "LUKS") +
                                  "), which this program does not read: convert it to an "
                                  "unencrypted image first (qemu-img convert -O qcow2)",
                              false};
    if (bits & kQcow2ExternalData)
        return TLackedFeature{"its data lies in an external data file, which this program does "
                              "not read: convert it into one image first (qemu-img convert -O "
                              "qcow2)",
                              false};
    if (bits & kQcow2ExtendedL2)
        return TLackedFeature{"it has extended L2 entries (subclusters), which this program does "
                              "not read: convert it without them first (qemu-img convert -O "
                              "qcow2)",
                              false};
    // The dirty and corrupt bits count as known because they do not stop reading;
    // LackedWriteFeature and Open turn them into a refusal to write. The compression type bit is
    // known too, since the type field below decides.
    const std::uint64_t known =
        kQcow2Dirty | kQcow2Corrupt | kQcow2ExternalData | kQcow2CompressionType | kQcow2ExtendedL2;
    // When several unknown bits are set, the lowest is the one named. Type 0 in the names table
    // stands for the incompatible features.
    for (unsigned bit = 0; bit < 64; ++bit)
        if ((bits & ~known) & (std::uint64_t{1} << bit))
            return TLackedFeature{"it has the incompatible feature " + FeatureText(names, 0, bit) +
                                      ", which this program does not know",
                                  false};
    if (header.CompressionType == kQcow2Zstd)
        return TLackedFeature{"its clusters are compressed with zstd, which this program does not "
                              "read: convert it with zlib or without compression first (qemu-img "
                              "convert -O qcow2)",
                              true};
    return std::nullopt;
}

// A feature this program reads the image with but does not write: internal
// snapshots (written here, their clusters would need copying first), or the
// dirty bit (refcounts that QEMU mends at its open). The corrupt bit is not
// one: QEMU refuses to write such an image too.
std::optional<TLackedFeature> LackedWriteFeature(const TQcow2Header& header) {
    // Snapshots are told before the dirty bit, so an image with both gets the snapshot words; Open
    // relies on that order when it chooses its refusal.
    if (header.NbSnapshots > 0)
        return TLackedFeature{
            "it holds " + std::to_string(header.NbSnapshots) + " internal snapshot" +
                (header.NbSnapshots == 1 ? "" : "s") +
                ", which this program does not keep: QEMU can delete them first (qemu-img "
                "snapshot -d)",
            true};
    if (header.IncompatibleFeatures & kQcow2Dirty)
        return TLackedFeature{"it was not closed cleanly (its dirty bit is set), so its "
                              "refcounts may be wrong: repair it first (qemu-img check -r all)",
                              true};
    return std::nullopt;
}

// What the compression type field and bit break, or nothing.
std::optional<std::string> CompressionProblem(const TQcow2Header& header) {
    if (header.CompressionType != kQcow2Zlib && header.CompressionType != kQcow2Zstd)
        return "its compression type " + std::to_string(header.CompressionType) + " is unknown";
    if (header.CompressionType == kQcow2Zlib &&
        (header.IncompatibleFeatures & kQcow2CompressionType) != 0)
        return std::string("its compression type bit is set with zlib's type");
    return std::nullopt;
}

// The header extensions in the first cluster, from the header's end to the
// backing file's name (or the cluster's end); the feature names kept.
std::optional<std::string> ReadExtensions(const TQcow2Header& header, std::span<const char> first,
                                          TFeatureNames& names) {
    // The extensions may use the first cluster up to the backing file's name when there is one.
    // The cluster may itself be cut short by the file's end, as `first` holds only what the file
    // has.
    std::uint64_t end = first.size();
    if (header.BackingFileOffset != 0)
        end = std::min<std::uint64_t>(end, header.BackingFileOffset);
    const std::string tooLong = "its header extensions run past their room in its first cluster";
    std::uint64_t at = header.HeaderLength;
    for (;;) {
        // Running out exactly at `end` is a proper finish without an end marker; a few bytes left
        // over, or a header length already beyond `end`, is not. Because `end` is at most
        // first.size(), the reads below stay inside the buffer.
        if (at + kQcow2ExtensionHeaderSize > end)
            return at == end ? std::nullopt : std::optional<std::string>(tooLong);
        const TQcow2Extension extension =
            ReadQcow2Extension(std::span<const char, kQcow2ExtensionHeaderSize>(
                first.data() + at, kQcow2ExtensionHeaderSize));
        if (extension.Type == kQcow2ExtensionEnd)
            return std::nullopt;
        const std::uint64_t data = at + kQcow2ExtensionHeaderSize;
        // Checked before the data is looked at, and before `at` moves on by a length that comes
        // from the file.
        if (data + extension.Length > end)
            return tooLong;
        // Only whole rows are taken: a remainder shorter than a row at the end of the extension is
        // passed over. The names serve the words of FeatureText and decide nothing.
        if (extension.Type == kQcow2ExtensionFeatureNames)
            for (std::uint64_t row = 0; row + kQcow2FeatureNameSize <= extension.Length;
                 row += kQcow2FeatureNameSize)
                names.push_back(ReadQcow2FeatureName(std::span<const char, kQcow2FeatureNameSize>(
                    first.data() + data + row, kQcow2FeatureNameSize)));
        // Any other extension (the backing file's format, bitmaps) is not
        // this program's: it is left as it is.
        at = RoundUp(data + extension.Length, 8);
    }
}

// Where a table lies: on a cluster boundary and inside the file.
std::optional<std::string> PlaceProblem(const std::string& name, std::uint64_t offset,
                                        std::uint64_t bytes, std::uint64_t clusterSize,
                                        std::uint64_t fileSize) {
    if (offset % clusterSize != 0)
        return "its " + name + " at " + Hex(offset) + " is not on a cluster boundary";
    // The offset is compared first so that the subtraction cannot go below zero, and offset +
    // bytes is avoided because it could wrap round for a huge offset. A length of 0, as for the
    // snapshot table, asks only that the offset is not past the end.
    if (offset > fileSize || bytes > fileSize - offset)
        return "its " + name + " at " + Hex(offset) + " lies outside the file";
    return std::nullopt;
}

// Two of the structures on each other, or nothing. Sorts them.
template <typename TRegion>
std::optional<std::string> OverlapProblem(std::vector<TRegion>& regions) {
    // The order is kept after the return: OntoMetadata searches the same vector by halves, so the
    // last call in Open must come after the last region is added.
    std::sort(regions.begin(), regions.end(),
              [](const auto& a, const auto& b) { return a.Start < b.Start; });
    // `widest` is the region passed so far that ends furthest on, and a later one must not start
    // before that end. Ends are exclusive, so [0, 65536) and [65536, 131072) touch without
    // overlapping.
    for (std::size_t i = 1, widest = 0; i < regions.size(); ++i) {
        if (regions[i].Start < regions[widest].End)
            return "its " + regions[widest].Name + " and its " + regions[i].Name + " overlap";
        if (regions[i].End > regions[widest].End)
            widest = i;
    }
    return std::nullopt;
}

} // namespace

// One object for the whole program, made at the first call: error codes compare their categories
// by address, so a second object would make equal codes differ.
const std::error_category& Qcow2Category() {
    static const TQcow2Category category;
    return category;
}

std::error_code Qcow2Error(TQcow2Error error) {
    return {static_cast<int>(error), Qcow2Category()};
}

// The cast is not checked at run time, here and in the two functions below, so the disk passed in
// must really be a TQcow2Disk.
std::optional<std::string> Qcow2WriteRefusal(const TDisk& qcow2Disk) {
    return static_cast<const TQcow2Disk&>(qcow2Disk).WriteRefusal();
}

std::uint64_t Qcow2CachedL2Bytes(const TDisk& qcow2Disk) {
    return static_cast<const TQcow2Disk&>(qcow2Disk).CachedL2Bytes();
}

// The words are those ReadCompressed left at its latest failure; the error code alone cannot say
// which cluster it was.
std::string Qcow2DamageText(const TDisk& qcow2Disk) {
    return static_cast<const TQcow2Disk&>(qcow2Disk).DamageText();
}

// Opened for use, not for a check: with false, a feature that cannot be read refuses the image
// even when it is Checkable.
std::variant<std::unique_ptr<TDisk>, std::string>
OpenQcow2Disk(std::shared_ptr<TContainerFile> file, const TParentOpener& openParent) {
    return TQcow2Disk::Open(std::move(file), openParent, false);
}

// Goes through the same first steps as Open, in the same order, so that both judge the header
// alike, but returns nothing wherever Open would report damage. What stops reading is looked for
// under either access, and what stops only writing just for ReadWrite.
std::optional<TLackedFeature> Qcow2LackedFeature(const TContainerFile& file, TImageAccess access) {
    std::uint64_t fileSize = 0;
    if (file.Size(fileSize) || fileSize < kQcow2V2HeaderSize)
        return std::nullopt; // the open tells what is wrong
    // Starts as zeros because a version 2 file may be shorter than the full set of fields: the
    // read is cut to the file's size, and the fields beyond it are then seen as 0.
    std::array<char, kQcow2HeaderFieldsSize> headerBytes{};
    if (file.ReadAt(0, std::span<char>(headerBytes)
                           .first(static_cast<std::size_t>(
                               std::min<std::uint64_t>(fileSize, kQcow2HeaderFieldsSize)))))
        return std::nullopt; // the open tells what is wrong
    const TQcow2Header header = ReadQcow2Header(headerBytes);
    // HeaderProblem has to pass before ClusterBits is used as a shift and as the size of a buffer.
    if (HeaderProblem(header) || CompressionProblem(header))
        return std::nullopt;
    const std::uint64_t clusterSize = std::uint64_t{1} << header.ClusterBits;
    std::string first(static_cast<std::size_t>(std::min(fileSize, clusterSize)), '\0');
    TFeatureNames names;
    if (file.ReadAt(0, first) || ReadExtensions(header, first, names))
        return std::nullopt; // the open tells what is wrong
    if (std::optional<TLackedFeature> lacked = LackedReadFeature(header, names))
        return lacked;
    // An image marked corrupt gives nothing here even for ReadWrite, so it stays with Open, which
    // sets a refusal to write for it.
    if (access == TImageAccess::ReadWrite && !(header.IncompatibleFeatures & kQcow2Corrupt))
        return LackedWriteFeature(header);
    return std::nullopt;
}

// Checks from the outside in: the header, the places of the tables, then their entries, so that
// nothing is read from an offset or for a length that has not been checked. The result is the
// disk, or the words for what is wrong. With forCheck, an image whose lacked read feature is
// Checkable is opened all the same, so that its structures can be examined. The file is only read.
std::variant<std::unique_ptr<TDisk>, std::string>
TQcow2Disk::Open(std::shared_ptr<TContainerFile> file, const TParentOpener& openParent,
                 bool forCheck) {
    std::uint64_t fileSize = 0;
    if (std::error_code error = file->Size(fileSize))
        return Unreadable(error);
    if (fileSize < kQcow2V2HeaderSize)
        return std::string("it is too short to be a qcow2 image");
    std::array<char, kQcow2HeaderFieldsSize> headerBytes{};
    if (std::error_code error =
            file->ReadAt(0, std::span<char>(headerBytes)
                                .first(static_cast<std::size_t>(
                                    std::min<std::uint64_t>(fileSize, kQcow2HeaderFieldsSize)))))
        return Unreadable(error);
    const TQcow2Header header = ReadQcow2Header(headerBytes);
    if (std::optional<std::string> problem = HeaderProblem(header))
        return std::move(*problem);
    const std::uint64_t clusterSize = std::uint64_t{1} << header.ClusterBits;
    // A version 3 file must hold its whole first cluster, while a version 2 file may be shorter
    // than that as long as its header is there.
    if (fileSize < header.HeaderLength || (header.Version == 3 && fileSize < clusterSize))
        return std::string("its header does not fit in the file");

    // The first cluster: the header, its extensions and the backing file's
    // name all lie in it.
    std::string first(static_cast<std::size_t>(std::min(fileSize, clusterSize)), '\0');
    if (std::error_code error = file->ReadAt(0, first))
        return Unreadable(error);
    std::string backingName;
    if (header.BackingFileOffset != 0) {
        if (header.BackingFileSize > kQcow2BackingNameMax)
            return "its backing file name of " + std::to_string(header.BackingFileSize) +
                   " bytes is longer than 1023";
        // The name marks where the extensions must end, so it cannot begin before the place where
        // they start.
        if (header.BackingFileOffset < header.HeaderLength)
            return std::string("its backing file name lies in its header");
        if (header.BackingFileOffset + header.BackingFileSize > first.size())
            return std::string("its backing file name lies outside its first cluster");
        backingName = first.substr(static_cast<std::size_t>(header.BackingFileOffset),
                                   header.BackingFileSize);
        if (backingName.empty())
            return std::string("its backing file name is empty");
    }

    TFeatureNames names;
    if (std::optional<std::string> problem = ReadExtensions(header, first, names))
        return std::move(*problem);
    if (std::optional<std::string> problem = CompressionProblem(header))
        return std::move(*problem);
    if (std::optional<TLackedFeature> lacked = LackedReadFeature(header, names))
        if (!forCheck || !lacked->Checkable)
            return std::move(lacked->Text);

    // The L1 table: large enough for the disk, in the file.
    const std::uint64_t l2Entries = clusterSize / kQcow2EntrySize;
    // With 64 KiB clusters an L2 table has 8192 entries and covers 512 MiB, so a disk of 10 GiB
    // has 163840 clusters and needs 20 L1 entries. Locate indexes l1_ without a check of its own,
    // and this is what makes that hold for each cluster of the disk.
    const std::uint64_t clusters = (header.Size + clusterSize - 1) / clusterSize;
    const std::uint64_t l1Needed = (clusters + l2Entries - 1) / l2Entries;
    if (header.L1Size < l1Needed)
        return "its L1 table of " + std::to_string(header.L1Size) +
               " entries is too small for its disk of " + std::to_string(header.Size) +
               " bytes, which needs " + std::to_string(l1Needed);
    // Widened to 64 bits before the product. The bound of 32 MB allows 4194304 entries, which with
    // 64 KiB clusters is a disk of 2 PiB.
    const std::uint64_t l1Bytes = std::uint64_t{header.L1Size} * kQcow2EntrySize;
    if (l1Bytes > kMaxL1Bytes)
        return "its L1 table of " + std::to_string(header.L1Size) + " entries is too large";
    const std::uint64_t refcountBytes = std::uint64_t{header.RefcountTableClusters} * clusterSize;
    // A table of no clusters could count nothing, not even the header, and each write depends on
    // the counts.
    if (header.RefcountTableClusters == 0)
        return std::string("it has no refcount table");
    if (refcountBytes > kMaxRefcountTableBytes)
        return "its refcount table of " + std::to_string(header.RefcountTableClusters) +
               " clusters is too large";
    if (header.L1Size != 0)
        if (auto problem =
                PlaceProblem("L1 table", header.L1TableOffset, l1Bytes, clusterSize, fileSize))
            return std::move(*problem);
    if (auto problem = PlaceProblem("refcount table", header.RefcountTableOffset, refcountBytes,
                                    clusterSize, fileSize))
        return std::move(*problem);

    std::unique_ptr<TQcow2Disk> disk(new TQcow2Disk());
    disk->file_ = file;
    disk->header_ = header;
    // The two sizes part later: AddCluster moves fileEnd_ on as it adds clusters, while openSize_
    // keeps the size at the open, where ReadCompressed cuts off a last compressed cluster that
    // ends mid-sector.
    disk->fileEnd_ = fileSize;
    disk->openSize_ = fileSize;
    // A reference to the disk's own list, so what is gathered and sorted here is what OntoMetadata
    // uses afterwards.
    std::vector<TQcow2Disk::TRegion>& regions = disk->metadata_;
    // The whole first cluster is taken, not just the header's length, because the extensions and
    // the backing file's name lie there too.
    regions.push_back({0, clusterSize, "header"});
    if (header.L1Size != 0)
        regions.push_back({header.L1TableOffset,
                           header.L1TableOffset + RoundUp(l1Bytes, clusterSize), "L1 table"});
    regions.push_back(
        {header.RefcountTableOffset, header.RefcountTableOffset + refcountBytes, "refcount table"});

    // The snapshot table, entry by entry, inside the file. The snapshots'
    // own tables are shared with the disk's, and are not read.
    if (header.NbSnapshots > 0) {
        if (header.NbSnapshots > kMaxSnapshots)
            return "its count of " + std::to_string(header.NbSnapshots) + " snapshots is too large";
        // The length is given as 0 because it is not known yet: the entries vary in size, and the
        // end is found by walking them below.
        if (auto problem =
                PlaceProblem("snapshot table", header.SnapshotsOffset, 0, clusterSize, fileSize))
            return std::move(*problem);
        // Its first cluster on no other table before its entries are read.
        regions.push_back(
            {header.SnapshotsOffset, header.SnapshotsOffset + clusterSize, "snapshot table"});
        if (std::optional<std::string> problem = OverlapProblem(regions))
            return std::move(*problem);
        regions.erase(std::find_if(regions.begin(), regions.end(),
                                   [](const auto& r) { return r.Name == "snapshot table"; }));
        std::uint64_t at = header.SnapshotsOffset;
        std::uint64_t end = at;
        for (std::uint32_t i = 0; i < header.NbSnapshots; ++i) {
            std::array<char, kQcow2SnapshotFixedSize> fixed{};
            // The second condition bounds the walk as well: many entries with long names in a
            // large file would otherwise keep the open reading far beyond any real table.
            if (at + fixed.size() > fileSize ||
                at + fixed.size() - header.SnapshotsOffset > kMaxSnapshotTableBytes)
                return std::string("its snapshot table lies outside the file");
            if (std::error_code error = file->ReadAt(at, fixed))
                return Unreadable(error);
            const TQcow2Snapshot snapshot = ReadQcow2Snapshot(fixed);
            // The lengths are added as 64-bit numbers, so large ones from the file cannot wrap
            // round and bring `end` back inside it.
            end = at + fixed.size() + std::uint64_t{snapshot.ExtraDataSize} + snapshot.IdSize +
                  snapshot.NameSize;
            if (end > fileSize)
                return std::string("its snapshot table lies outside the file");
            // The next entry starts on 8 bytes; the last one's padding
            // need not be in the file.
            at = RoundUp(end, 8);
        }
        regions.push_back({header.SnapshotsOffset, RoundUp(end, clusterSize), "snapshot table"});
    }

    // Run before the refcount table and the L1 table are read, so that neither is taken from bytes
    // that belong to another structure.
    if (std::optional<std::string> problem = OverlapProblem(regions))
        return std::move(*problem);

    // The refcount table and its blocks.
    std::string table(static_cast<std::size_t>(refcountBytes), '\0');
    if (std::error_code error = file->ReadAt(header.RefcountTableOffset, table))
        return Unreadable(error);
    disk->refcountTable_.resize(table.size() / kQcow2EntrySize);
    for (std::size_t i = 0; i < disk->refcountTable_.size(); ++i) {
        const std::uint64_t raw = ReadQcow2Entry(table, i);
        disk->refcountTable_[i] = raw;
        const TQcow2RefcountTableEntry entry = DecodeQcow2RefcountTableEntry(raw);
        const std::string name = "refcount block " + std::to_string(i);
        if (entry.Reserved)
            return "its " + name + " at " + Hex(raw) + " is not on a cluster boundary";
        // An offset of 0 means that there is no block: Refcount then gives 0 for the clusters it
        // would cover, and MakePlan adds one when it needs to count there.
        if (entry.BlockOffset == 0)
            continue;
        if (auto problem =
                PlaceProblem(name, entry.BlockOffset, clusterSize, clusterSize, fileSize))
            return std::move(*problem);
        regions.push_back({entry.BlockOffset, entry.BlockOffset + clusterSize, name});
    }

    // The L1 table and the L2 tables it names.
    std::string l1(static_cast<std::size_t>(l1Bytes), '\0');
    if (std::error_code error = file->ReadAt(header.L1TableOffset, l1))
        return Unreadable(error);
    disk->l1_.resize(header.L1Size);
    for (std::size_t i = 0; i < disk->l1_.size(); ++i) {
        const std::uint64_t raw = ReadQcow2Entry(l1, i);
        disk->l1_[i] = raw;
        const TQcow2L1Entry entry = DecodeQcow2L1Entry(raw);
        const std::string name = "L2 table " + std::to_string(i);
        if (entry.Reserved)
            return "entry " + std::to_string(i) + " of its L1 table has reserved bits set";
        // No table for this stretch of the disk: its clusters read from the parent or as zeros,
        // and the first write to one of them adds the table.
        if (entry.L2Offset == 0)
            continue;
        if (auto problem = PlaceProblem(name, entry.L2Offset, clusterSize, clusterSize, fileSize))
            return std::move(*problem);
        regions.push_back({entry.L2Offset, entry.L2Offset + clusterSize, name});
    }

    // No two of them on each other.
    if (std::optional<std::string> problem = OverlapProblem(regions))
        return std::move(*problem);

    // One refusal is kept, chosen in the order snapshots, corrupt mark, dirty bit. None of them
    // stops the open: the disk can still be read, and Write returns WritingRefused.
    if (std::optional<TLackedFeature> lacked = LackedWriteFeature(header);
        lacked && header.NbSnapshots > 0)
        disk->writeRefusal_ = std::move(lacked->Text);
    else if (header.IncompatibleFeatures & kQcow2Corrupt)
        disk->writeRefusal_ = "QEMU marked it corrupt: repair it first (qemu-img check -r all)";
    else if (lacked)
        disk->writeRefusal_ = std::move(lacked->Text);

    // The parent comes last, so a child with damaged structures is refused without another file
    // being opened for it.
    if (!backingName.empty()) {
        // TOpener functions may be empty, and calling an empty std::function throws, so that case
        // is turned into words here.
        if (!openParent)
            return "its backing file '" + backingName + "' cannot be opened here";
        auto parent = openParent(backingName);
        if (std::string* refused = std::get_if<std::string>(&parent))
            return std::move(*refused);
        disk->parent_ = std::get<std::shared_ptr<const TDisk>>(std::move(parent));
    }
    return std::unique_ptr<TDisk>(std::move(disk));
}

// Tells whether [start, end) touches the header or a table found at the open. With regions [0,
// 65536) and [196608, 262144), the range from 65536 to 131072 skips the first, which ends at its
// start, and finds the second starting behind its end: no overlap.
bool TQcow2Disk::OntoMetadata(std::uint64_t start, std::uint64_t end) const {
    // The first region that ends after `start`... regions do not overlap,
    // so their ends are sorted as their starts are.
    auto it = std::upper_bound(metadata_.begin(), metadata_.end(), start,
                               [](std::uint64_t at, const TRegion& r) { return at < r.End; });
    return it != metadata_.end() && it->Start < end;
}

// Gives the table from the cache, or reads it and checks every entry before it is cached, so one
// bad entry makes the whole table fail and nothing of it is kept. The pointer leads into the cache
// and holds only until the table is let go: callers take what they need from it before another
// table is loaded.
std::error_code TQcow2Disk::L2Table(std::uint64_t offset,
                                    const std::vector<std::uint64_t>*& table) const {
    if (auto found = l2Tables_.find(offset); found != l2Tables_.end()) {
        table = &found->second;
        return {};
    }
    std::string bytes(static_cast<std::size_t>(ClusterSize()), '\0');
    if (std::error_code error = file_->ReadAt(offset, bytes))
        return error;
    std::vector<std::uint64_t> entries(static_cast<std::size_t>(L2Entries()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = ReadQcow2Entry(bytes, i);
        const TQcow2L2Entry entry = DecodeQcow2L2Entry(entries[i], header_.ClusterBits);
        if (L2EntryProblem(entry))
            return Fault(TQcow2Error::DamagedL2);
        const std::uint64_t start = entry.HostOffset;
        // The range is widened to whole sectors for a compressed cluster: a HostOffset of 70000
        // with 2 sectors covers 69632 to 70656.
        const std::uint64_t end = entry.Compressed
                                      ? start / kSector * kSector + entry.Sectors * kSector
                                      : start + ClusterSize();
        // An offset of 0 in an ordinary entry means no cluster and is let through, whereas a
        // compressed entry there would point into the header and is caught.
        if ((entry.Compressed || start != 0) && OntoMetadata(start, end))
            return Fault(TQcow2Error::DamagedL2);
    }
    CacheL2Table(offset, std::move(entries));
    // Looked up again because the entries were moved away. The new table is sure to be there:
    // CacheL2Table drops the oldest first and keeps at least one.
    table = &l2Tables_.at(offset);
    return {};
}

std::optional<std::string> TQcow2Disk::L2EntryProblem(const TQcow2L2Entry& entry) const {
    const std::uint64_t clusterSize = ClusterSize();
    // Only inside the file as this disk knows it: until the first write
    // that is the file of the open; every table there has been checked
    // before that write, so a table let go from the cache and read again
    // may point at clusters this disk added since.
    const std::uint64_t fileSize = fileEnd_;
    if (entry.Compressed) {
        // A compressed cluster may end in the middle of the file's last sector, so its end is
        // compared with the size rounded up. In a file of 70000 bytes, one sector from 69632 ends
        // at 70144, which is also the rounded size, and passes; its first byte must still be in
        // the file.
        const std::uint64_t end = entry.HostOffset / kSector * kSector + entry.Sectors * kSector;
        // With 64 KiB clusters the most allowed is 131584 bytes, or 257 sectors. This bounds the
        // buffer that ReadCompressed allocates from a number in the file.
        if (entry.Sectors * kSector > 2 * clusterSize + kSector)
            return "is longer than a compressed cluster may be";
        if (end > RoundUp(fileSize, kSector) || entry.HostOffset >= fileSize)
            return "lies outside the file";
        return std::nullopt;
    }
    // The zero flag exists from version 3 on; in a version 2 image the same bit is reserved, so it
    // is treated as damage there.
    if (entry.Reserved || (entry.Zero && header_.Version < 3))
        return "has reserved bits set in its L2 entry";
    if (entry.HostOffset == 0)
        return std::nullopt;
    if (entry.HostOffset % clusterSize != 0)
        return "lies at " + Hex(entry.HostOffset) + ", off a cluster boundary";
    if (entry.HostOffset > fileSize || clusterSize > fileSize - entry.HostOffset)
        return "lies at " + Hex(entry.HostOffset) + ", outside the file";
    return std::nullopt;
}

// The tables leave in the order they came, however recently they were used. The limit is 32 tables
// with 64 KiB clusters and 1 with clusters of 2 MiB, since a table takes one cluster.
void TQcow2Disk::CacheL2Table(std::uint64_t offset, std::vector<std::uint64_t> entries) const {
    // An offset must stand in l2Order_ once at most: a second mention would let its table be
    // dropped while the list still counted it.
    if (l2Tables_.count(offset) == 0)
        l2Order_.push_back(offset);
    l2Tables_[offset] = std::move(entries);
    const std::uint64_t most = std::max<std::uint64_t>(1, kMostCachedL2Bytes / ClusterSize());
    while (l2Order_.size() > most) {
        l2Tables_.erase(l2Order_.front());
        l2Order_.pop_front();
    }
}

// Called after the entry has been written to the file, so that the cache does not run ahead of it
// when the write fails.
void TQcow2Disk::UpdateCachedL2Entry(std::uint64_t offset, std::size_t index, std::uint64_t raw) {
    // A table let go is read again from the file, which holds the entry.
    if (auto found = l2Tables_.find(offset); found != l2Tables_.end())
        found->second[index] = raw;
}

// Splits the cluster's number into its two indexes: with 8192 entries to a table, cluster 20000 is
// entry 3616 of L2 table 2. The cluster must lie inside the disk. Where there is no L2 table,
// L2Offset stays 0, which tells AddCluster to make one.
std::error_code TQcow2Disk::Locate(std::uint64_t cluster, TPlace& place) const {
    place = TPlace{};
    place.L1Index = static_cast<std::size_t>(cluster / L2Entries());
    place.L2Index = static_cast<std::size_t>(cluster % L2Entries());
    place.L2Offset = DecodeQcow2L1Entry(l1_[place.L1Index]).L2Offset;
    if (place.L2Offset == 0)
        return {};
    const std::vector<std::uint64_t>* table = nullptr;
    if (std::error_code error = L2Table(place.L2Offset, table))
        return error;
    // The decoded entry is copied into the place, so it stays valid after the table leaves the
    // cache.
    place.Entry = DecodeQcow2L2Entry((*table)[place.L2Index], header_.ClusterBits);
    return {};
}

// The block is handed out for changing although the method is const: ChangeRefcount replaces its
// contents once the file has the new count. Unlike the L2 tables, blocks are not dropped here to
// make room.
std::error_code TQcow2Disk::RefcountBlock(std::uint64_t offset, std::string*& block) const {
    if (auto found = refcountBlocks_.find(offset); found != refcountBlocks_.end()) {
        block = &found->second;
        return {};
    }
    std::string bytes(static_cast<std::size_t>(ClusterSize()), '\0');
    if (std::error_code error = file_->ReadAt(offset, bytes))
        return error;
    block = &refcountBlocks_.emplace(offset, std::move(bytes)).first->second;
    return {};
}

// Takes any offset within a cluster. With 64 KiB clusters and 16-bit refcounts a block counts
// 32768 clusters, so offset 3 GiB is cluster 49152: count 16384 of block 1. Past the table, or
// where there is no block, the count is 0 and not an error, which is how MakePlan finds room
// beyond the file's end.
std::error_code TQcow2Disk::Refcount(std::uint64_t hostOffset, std::uint64_t& count) const {
    count = 0;
    const std::uint64_t cluster = hostOffset >> header_.ClusterBits;
    const std::uint64_t index = cluster / RefcountsPerBlock();
    if (index >= refcountTable_.size())
        return {};
    const std::uint64_t blockOffset =
        DecodeQcow2RefcountTableEntry(refcountTable_[index]).BlockOffset;
    if (blockOffset == 0)
        return {};
    std::string* block = nullptr;
    if (std::error_code error = RefcountBlock(blockOffset, block))
        return error;
    count = ReadQcow2Refcount(*block, cluster % RefcountsPerBlock(), header_.RefcountOrder);
    return {};
}

// Asked before anything is changed in place. A count above 1 means that something else uses the
// cluster and would change with it; 0 means that a cluster in use is recorded as free, so the
// counts cannot be relied on.
std::error_code TQcow2Disk::RequireSole(std::uint64_t hostOffset) const {
    std::uint64_t count = 0;
    if (std::error_code error = Refcount(hostOffset, count))
        return error;
    if (count == 0)
        return Fault(TQcow2Error::DamagedRefcount);
    if (count > 1)
        return Fault(TQcow2Error::SharedCluster);
    return {};
}

// The file's clusters that the compressed bytes touch, the last sector taken whole. With 64 KiB
// clusters, offset 130000 and 4 sectors run from 129536 to 131584, so the clusters at 65536 and
// 131072 are both given; with 3 sectors the end is 131072 and only the first is.
std::vector<std::uint64_t> TQcow2Disk::CompressedClusters(const TQcow2L2Entry& entry) const {
    const std::uint64_t start = entry.HostOffset / kSector * kSector;
    const std::uint64_t end = start + entry.Sectors * kSector;
    std::vector<std::uint64_t> clusters;
    for (std::uint64_t at = start / ClusterSize() * ClusterSize(); at < end; at += ClusterSize())
        clusters.push_back(at);
    return clusters;
}

// `bytes` must be one whole cluster, because Inflate takes a stream that does not fill its output
// exactly as damaged.
std::error_code TQcow2Disk::ReadCompressed(std::uint64_t cluster, const TQcow2L2Entry& entry,
                                           std::span<char> bytes) const {
    // The sectors from the one that holds its start, as far as the file
    // went at the open (the last compressed cluster may end mid-sector):
    // raw deflate, padded behind its final block.
    const std::uint64_t end =
        std::min(entry.HostOffset / kSector * kSector + entry.Sectors * kSector, openSize_);
    // The stream starts at HostOffset itself, not at its sector: from 70000 to an end of 70656
    // that is 656 bytes.
    std::string compressed(static_cast<std::size_t>(end - entry.HostOffset), '\0');
    if (std::error_code error = file_->ReadAt(entry.HostOffset, compressed))
        return error;
    if (std::optional<std::string> reason = Inflate(compressed, bytes, TDeflateWrapper::Raw)) {
        // The code says what failed; the words say where and why.
        damageText_ = "compressed cluster " + std::to_string(cluster) + " of the disk, at " +
                      Hex(entry.HostOffset) + " in the file: " + *reason;
        return Fault(TQcow2Error::DamagedCompressed);
    }
    return {};
}

std::error_code TQcow2Disk::ReadCluster(std::uint64_t cluster, const TPlace& place,
                                        std::span<char> bytes) const {
    // `bytes` is the cluster's from its start, as much as is asked for.
    const TQcow2L2Entry& entry = place.Entry;
    // Deflate has no way into the middle, so the whole cluster is decoded even when a few bytes
    // are wanted, and again at the next read, as the result is not kept.
    if (entry.Compressed) {
        std::string whole(static_cast<std::size_t>(ClusterSize()), '\0');
        if (std::error_code error = ReadCompressed(cluster, entry, whole))
            return error;
        std::memcpy(bytes.data(), whole.data(), bytes.size());
        return {};
    }
    // Tested before the offset: an entry may have a cluster in the file and still read as zeros,
    // and its old bytes must not show. It also hides the parent, which an entry without the flag
    // and without an offset does not.
    if (entry.Zero) {
        std::fill(bytes.begin(), bytes.end(), '\0');
        return {};
    }
    if (entry.HostOffset != 0)
        return file_->ReadAt(entry.HostOffset, bytes);
    // The zeros go in first, and the parent's bytes over them. With a parent of 100 KiB and 64 KiB
    // clusters, cluster 1 starts at 65536, takes 36864 bytes from the parent and keeps 28672
    // zeros.
    std::fill(bytes.begin(), bytes.end(), '\0');
    const std::uint64_t at = cluster * ClusterSize();
    if (!parent_ || at >= parent_->Size())
        return {};
    // Past the parent's end, zeros.
    const std::size_t inParent =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), parent_->Size() - at));
    return parent_->Read(at, bytes.first(inParent));
}

std::error_code TQcow2Disk::Read(std::uint64_t offset, std::span<char> bytes) const {
    if (!InsideDisk(offset, bytes.size(), Size()))
        return OutsideDisk();
    std::string whole;
    // The range is cut at cluster boundaries, as neighbours on the disk may lie anywhere in the
    // file: with 64 KiB clusters, 1000 bytes from 65000 are 536 of cluster 0 and 464 of cluster 1.
    return ForEachUnitPiece(offset, bytes, ClusterSize(),
                            [&](std::uint64_t cluster, std::uint64_t within, std::span<char> part) {
                                TPlace place;
                                if (std::error_code error = Locate(cluster, place))
                                    return error;
                                const TQcow2L2Entry& entry = place.Entry;
                                // An ordinary cluster can be read from the middle straight into
                                // the caller's bytes; the other kinds go through ReadCluster,
                                // which works from the cluster's start.
                                if (!entry.Compressed && !entry.Zero && entry.HostOffset != 0)
                                    return file_->ReadAt(entry.HostOffset + within, part);
                                if (within == 0)
                                    return ReadCluster(cluster, place, part);
                                // The cluster from its start, up to the last byte asked for.
                                whole.assign(static_cast<std::size_t>(within + part.size()), '\0');
                                if (std::error_code error = ReadCluster(cluster, place, whole))
                                    return error;
                                std::memcpy(part.data(), whole.data() + within, part.size());
                                return std::error_code{};
                            });
}

std::error_code TQcow2Disk::Write(std::uint64_t offset, std::span<const char> bytes) {
    if (!InsideDisk(offset, bytes.size(), Size()))
        return OutsideDisk();
    // Runs before broken_ is set, so a failure here does not count as a broken write, and is
    // passed over when writing is refused anyway.
    if (!referencesChecked_ && !writeRefusal_ && PrepareWriting())
        return Fault(TQcow2Error::DamagedReferences);
    if (writeRefusal_)
        return Fault(TQcow2Error::WritingRefused);
    if (broken_)
        return Fault(TQcow2Error::Broken);
    // Any failure from here may have left the file ahead of what this disk
    // holds of it: the next write waits for a new open.
    broken_ = true;
    // Done once: ClearAutoclear leaves header_ with no such features, so later writes skip it.
    if (header_.AutoclearFeatures != 0)
        if (std::error_code error = ClearAutoclear())
            return error;
    // The pieces are written one after another without undoing: when one fails, those before it
    // are already in the file. Any error, even a refusal such as SharedCluster, leaves broken_
    // set.
    if (std::error_code error = ForEachUnitPiece(
            offset, bytes, ClusterSize(),
            [this](std::uint64_t cluster, std::uint64_t within, std::span<const char> part) {
                return WriteCluster(cluster, within, part);
            }))
        return error;
    broken_ = false;
    return {};
}

std::error_code TQcow2Disk::ClearAutoclear() {
    // Every autoclear feature (bitmaps, a raw external data file) is
    // another program's to keep up to date: this one does not, so, as
    // their rule asks, they are cleared before its first write.
    if (std::error_code error = RequireSole(0))
        return error;
    TQcow2Header cleared = header_;
    cleared.AutoclearFeatures = 0;
    if (std::error_code error = file_->WriteAt(0, WriteQcow2Header(cleared)))
        return error;
    // The cleared bits must be on the disk before the first data changes; otherwise a cut could
    // leave new data beside a bitmap that still passes for current.
    if (std::error_code error = file_->Flush())
        return error;
    header_ = cleared;
    return {};
}

// Chooses by the entry. An ordinary cluster is overwritten where it lies, with no table touched;
// one with a place that reads as zeros is filled; whatever has no place of its own, be it
// unallocated, compressed or a zero entry without an offset, gets a new cluster.
std::error_code TQcow2Disk::WriteCluster(std::uint64_t cluster, std::uint64_t within,
                                         std::span<const char> bytes) {
    TPlace place;
    if (std::error_code error = Locate(cluster, place))
        return error;
    const TQcow2L2Entry& entry = place.Entry;
    if (!entry.Compressed && entry.HostOffset != 0) {
        if (std::error_code error = RequireSole(entry.HostOffset))
            return error;
        if (entry.Zero)
            return FillPreallocated(place, cluster, within, bytes);
        return file_->WriteAt(entry.HostOffset + within, bytes);
    }
    return AddCluster(place, cluster, within, bytes);
}

std::error_code TQcow2Disk::FillPreallocated(const TPlace& place, std::uint64_t cluster,
                                             std::uint64_t within, std::span<const char> bytes) {
    (void)cluster;
    // A cluster in the file that reads as zeros: written whole, zeros
    // around the bytes, before the entry stops calling it zeros.
    if (std::error_code error = RequireSole(place.L2Offset))
        return error;
    std::string whole(static_cast<std::size_t>(ClusterSize()), '\0');
    std::memcpy(whole.data() + within, bytes.data(), bytes.size());
    if (std::error_code error = file_->WriteAt(place.Entry.HostOffset, whole))
        return error;
    // The data must be down before the entry changes: after a cut in the other order, the
    // cluster's old contents could appear where the disk had zeros.
    if (std::error_code error = file_->Flush())
        return error;
    const std::uint64_t raw = EncodeQcow2L2Entry(place.Entry.HostOffset, true);
    if (std::error_code error =
            file_->WriteAt(place.L2Offset + place.L2Index * kQcow2EntrySize, WriteQcow2Entry(raw)))
        return error;
    UpdateCachedL2Entry(place.L2Offset, place.L2Index, raw);
    return file_->Flush();
}

// Works out where the new clusters will lie and writes nothing, so AddCluster can still check the
// plan and refuse. needL2 adds a cluster for an L2 table; refcount blocks, and a larger refcount
// table, are added when the present ones do not reach far enough.
std::error_code TQcow2Disk::MakePlan(bool needL2, TPlan& plan) const {
    const std::uint64_t clusterSize = ClusterSize();
    const std::uint64_t perBlock = RefcountsPerBlock();
    std::uint64_t tableClusters = header_.RefcountTableClusters;
    // The first cluster from the file's end that nothing counts.
    std::uint64_t start = RoundUp(fileEnd_, clusterSize);
    for (std::uint64_t count = 1, passed = 0;; ++passed) {
        if (start >= kMaxFileSize)
            return Fault(TQcow2Error::TooLarge);
        // A cut leaves a few clusters counted behind the end; a run this
        // long is damage, and would keep the write busy for ever.
        if (passed > kMostCountedPastTheEnd)
            return Fault(TQcow2Error::DamagedRefcount);
        if (std::error_code error = Refcount(start, count))
            return error;
        if (count == 0)
            break;
        start += clusterSize;
    }
    for (;;) {
        // Each round starts afresh, since a larger table shifts the places of the blocks behind
        // it.
        plan = TPlan{};
        std::uint64_t next = start;
        // Hands out clusters one behind the other, so the plan is one unbroken run from `start`
        // and plan.Clusters is in rising order.
        auto take = [&](std::uint64_t count) {
            const std::uint64_t at = next;
            next += count * clusterSize;
            return at;
        };
        plan.Data = take(1);
        plan.Clusters.push_back(plan.Data);
        if (needL2) {
            plan.NewL2 = take(1);
            plan.Clusters.push_back(plan.NewL2);
        }
        if (tableClusters > header_.RefcountTableClusters) {
            plan.TableClusters = tableClusters;
            plan.NewTable = take(tableClusters);
            for (std::uint64_t i = 0; i < tableClusters; ++i)
                plan.Clusters.push_back(plan.NewTable + i * clusterSize);
        }
        // Each new cluster counted in a block, new blocks counting
        // themselves or in further new blocks.
        for (std::size_t i = 0; i < plan.Clusters.size(); ++i) {
            // plan.Clusters grows while the loop runs, hence the loop by index. With 32768 counts
            // to a block, data at cluster 32768 needs block 1; if that is missing it goes to
            // cluster 32769, which it counts itself, and the loop ends.
            const std::uint64_t index = (plan.Clusters[i] / clusterSize) / perBlock;
            if ((index < refcountTable_.size() &&
                 DecodeQcow2RefcountTableEntry(refcountTable_[index]).BlockOffset != 0) ||
                plan.NewBlocks.count(index) != 0)
                continue;
            const std::uint64_t block = take(1);
            plan.NewBlocks[index] = block;
            plan.Clusters.push_back(block);
        }
        const std::uint64_t capacity = tableClusters * clusterSize / kQcow2EntrySize;
        // Block numbers must fit in the table. With 64 KiB clusters a table of one cluster has
        // 8192 entries; if block 8192 is needed, 65544 bytes round up to 2 clusters, 1 is added,
        // and the next round plans a table of 3.
        if (plan.NewBlocks.empty() || plan.NewBlocks.rbegin()->first < capacity)
            return {};
        // A larger table, with room for the clusters it takes itself.
        tableClusters =
            RoundUp((plan.NewBlocks.rbegin()->first + 1) * kQcow2EntrySize, clusterSize) /
                clusterSize +
            1;
    }
}

// Adds `by` to the count of one cluster, in the file first and then in memory. It does not flush;
// the callers do, once for a group of changes. They also see to the range: AddCluster has found a
// count of 0 before it is raised, so the new 1 fits even a refcount of one bit.
std::error_code TQcow2Disk::ChangeRefcount(std::uint64_t hostOffset, std::int64_t by) {
    const std::uint64_t cluster = hostOffset / ClusterSize();
    const std::uint64_t index = cluster / RefcountsPerBlock();
    const std::uint64_t blockOffset =
        index < refcountTable_.size()
            ? DecodeQcow2RefcountTableEntry(refcountTable_[index]).BlockOffset
            : 0;
    if (blockOffset == 0)
        return Fault(TQcow2Error::DamagedRefcount);
    std::string* block = nullptr;
    if (std::error_code error = RefcountBlock(blockOffset, block))
        return error;
    const std::uint64_t within = cluster % RefcountsPerBlock();
    const std::uint64_t count = ReadQcow2Refcount(*block, within, header_.RefcountOrder);
    // The change is made on a copy, so a failed write leaves the cached block as the file last had
    // it.
    std::string changed = *block;
    WriteQcow2Refcount(changed, within, header_.RefcountOrder,
                       static_cast<std::uint64_t>(static_cast<std::int64_t>(count) + by));
    // Only the bytes that hold this count are written: for 16-bit refcounts, number 5 is bytes 10
    // and 11 of the block.
    const auto [first, length] = Qcow2RefcountBytes(within, header_.RefcountOrder);
    if (std::error_code error = file_->WriteAt(
            blockOffset + first, std::span<const char>(changed).subspan(first, length)))
        return error;
    *block = std::move(changed);
    return {};
}

// Records a refcount of 1 for each cluster of the plan, including the new blocks and the new table
// themselves. What nothing points to is written first and flushed, and then the header or the
// table entries are turned to it, so a cut in between leaves the old counts in force.
std::error_code TQcow2Disk::CountPlan(const TPlan& plan) {
    const std::uint64_t clusterSize = ClusterSize();
    const std::uint64_t perBlock = RefcountsPerBlock();
    const std::uint32_t order = header_.RefcountOrder;
    // The new blocks, whole, and the new table: nothing points to them yet.
    std::map<std::uint64_t, std::string> newBlocks;
    for (const auto& [index, offset] : plan.NewBlocks)
        newBlocks[index].assign(static_cast<std::size_t>(clusterSize), '\0');
    for (std::uint64_t at : plan.Clusters) {
        const std::uint64_t cluster = at / clusterSize;
        // A cluster that falls in a new block is counted in memory, as the block is written whole
        // below; ChangeRefcount could not find such a block, since refcountTable_ does not name it
        // yet.
        if (auto found = newBlocks.find(cluster / perBlock); found != newBlocks.end())
            WriteQcow2Refcount(found->second, cluster % perBlock, order, 1);
        else if (std::error_code error = ChangeRefcount(at, 1))
            return error;
    }
    for (const auto& [index, bytes] : newBlocks) {
        if (std::error_code error = file_->WriteAt(plan.NewBlocks.at(index), bytes))
            return error;
        refcountBlocks_[plan.NewBlocks.at(index)] = bytes;
    }
    // A copy again: refcountTable_ is replaced after the file refers to the new blocks.
    std::vector<std::uint64_t> table = refcountTable_;
    if (plan.NewTable != 0)
        table.resize(static_cast<std::size_t>(plan.TableClusters * clusterSize / kQcow2EntrySize));
    for (const auto& [index, offset] : plan.NewBlocks)
        table[static_cast<std::size_t>(index)] = offset;
    if (plan.NewTable != 0) {
        std::string bytes;
        for (std::uint64_t raw : table) {
            const auto entry = WriteQcow2Entry(raw);
            bytes.append(entry.data(), entry.size());
        }
        if (std::error_code error = file_->WriteAt(plan.NewTable, bytes))
            return error;
    }
    // Blocks, counts and a new table must be down before anything leads to them, or a cut could
    // leave the image with a pointer to a block of stray bytes.
    if (std::error_code error = file_->Flush())
        return error;

    if (plan.NewTable != 0) {
        // The header moves to the new table; the old one is then free.
        TQcow2Header moved = header_;
        moved.RefcountTableOffset = plan.NewTable;
        moved.RefcountTableClusters = static_cast<std::uint32_t>(plan.TableClusters);
        if (std::error_code error = file_->WriteAt(0, WriteQcow2Header(moved)))
            return error;
        if (std::error_code error = file_->Flush())
            return error;
        const TQcow2Header old = header_;
        header_ = moved;
        // Has to come before the loop below, because ChangeRefcount looks for the blocks through
        // refcountTable_, and the old table's clusters are to be uncounted in the table now in
        // force.
        refcountTable_ = std::move(table);
        for (std::uint64_t i = 0; i < old.RefcountTableClusters; ++i)
            if (std::error_code error =
                    ChangeRefcount(old.RefcountTableOffset + i * clusterSize, -1))
                return error;
        return file_->Flush();
    }
    // The counts went into blocks that were there already, and the flush above has covered them.
    if (plan.NewBlocks.empty())
        return {};
    for (const auto& [index, offset] : plan.NewBlocks)
        if (std::error_code error = file_->WriteAt(
                header_.RefcountTableOffset + index * kQcow2EntrySize, WriteQcow2Entry(offset)))
            return error;
    refcountTable_ = std::move(table);
    return file_->Flush();
}

// Gives a disk cluster a new place at the file's end, holding what it read as before with the new
// bytes laid over it. All checks come before the first write to the file. After that each step is
// flushed before the next one refers to it, so a cut leaves at worst clusters that are counted and
// unused.
std::error_code TQcow2Disk::AddCluster(const TPlace& place, std::uint64_t cluster,
                                       std::uint64_t within, std::span<const char> bytes) {
    const std::uint64_t clusterSize = ClusterSize();
    // Decides what is rewritten in place: the L1 entry when a new L2 table comes, otherwise one
    // entry of the existing L2 table.
    const bool needL2 = place.L2Offset == 0;
    const std::uint64_t l1EntryAt = header_.L1TableOffset + place.L1Index * kQcow2EntrySize;
    // Everything the addition changes in place is this image's alone.
    if (std::error_code error = RequireSole(needL2 ? l1EntryAt : place.L2Offset))
        return error;
    std::vector<std::uint64_t> freed;
    // Several compressed clusters can share one cluster of the file, so a count above 1 is normal
    // here and only 0 is damage. The offsets are noted now, while the old entry is still at hand.
    if (place.Entry.Compressed)
        for (std::uint64_t at : CompressedClusters(place.Entry)) {
            std::uint64_t count = 0;
            if (std::error_code error = Refcount(at, count))
                return error;
            if (count == 0)
                return Fault(TQcow2Error::DamagedRefcount);
            freed.push_back(at);
        }

    TPlan plan;
    if (std::error_code error = MakePlan(needL2, plan))
        return error;
    // plan.Clusters rises, so its last member is the furthest. An offset of 2^56 or more would not
    // fit in the bits an entry has for it.
    if (plan.Clusters.back() >= kMaxFileSize - clusterSize ||
        (plan.NewTable != 0 && plan.NewTable + plan.TableClusters * clusterSize >= kMaxFileSize))
        return Fault(TQcow2Error::TooLarge);
    // MakePlan tested only the first cluster of the run, so the others are tested here. An
    // existing block that will count one of them is changed in place, and so must belong to this
    // image alone.
    for (std::uint64_t at : plan.Clusters) {
        std::uint64_t count = 0;
        if (std::error_code error = Refcount(at, count))
            return error;
        if (count != 0)
            return Fault(TQcow2Error::DamagedRefcount); // counted and free at once: only damage
        const std::uint64_t index = at / clusterSize / RefcountsPerBlock();
        if (plan.NewBlocks.count(index) == 0)
            if (std::error_code error =
                    RequireSole(DecodeQcow2RefcountTableEntry(refcountTable_[index]).BlockOffset))
                return error;
    }
    // A new refcount table is reached through the header, so the cluster at 0 is the one changed
    // in place; otherwise new blocks are entered in the present table.
    if (plan.NewTable != 0 || !plan.NewBlocks.empty())
        if (std::error_code error =
                RequireSole(plan.NewTable != 0 ? 0 : header_.RefcountTableOffset))
            return error;

    // 1. The whole cluster, behind everything in the file.
    std::string whole(static_cast<std::size_t>(clusterSize), '\0');
    // Brings the cluster's present contents, from the parent, a compressed cluster or zeros,
    // because the new entry will hide them all: bytes outside the written part would be lost
    // without this.
    if (std::error_code error = ReadCluster(cluster, place, whole))
        return error;
    std::memcpy(whole.data() + within, bytes.data(), bytes.size());
    // Moved on before the first write, so that the new clusters lie inside the file's bounds when
    // L2EntryProblem judges a table read later.
    fileEnd_ = plan.Clusters.back() + clusterSize;
    if (plan.NewTable != 0)
        fileEnd_ = std::max(fileEnd_, plan.NewTable + plan.TableClusters * clusterSize);
    if (std::error_code error = file_->WriteAt(plan.Data, whole))
        return error;
    if (std::error_code error = file_->Flush())
        return error;
    // 2. Its refcount, and those of the tables it brings.
    if (std::error_code error = CountPlan(plan))
        return error;
    // 3. The L2 entry, in a new table or in place.
    const std::uint64_t raw = EncodeQcow2L2Entry(plan.Data, true);
    if (needL2) {
        // The same table twice: numbers for the cache, and bytes in the file's own form for the
        // write. Entries other than the new one are 0, so their clusters go on reading from the
        // parent or as zeros.
        std::vector<std::uint64_t> entries(static_cast<std::size_t>(L2Entries()), 0);
        entries[place.L2Index] = raw;
        std::string table(static_cast<std::size_t>(clusterSize), '\0');
        const auto entry = WriteQcow2Entry(raw);
        std::memcpy(table.data() + place.L2Index * kQcow2EntrySize, entry.data(), entry.size());
        if (std::error_code error = file_->WriteAt(plan.NewL2, table))
            return error;
        CacheL2Table(plan.NewL2, std::move(entries));
    } else {
        if (std::error_code error = file_->WriteAt(place.L2Offset + place.L2Index * kQcow2EntrySize,
                                                   WriteQcow2Entry(raw)))
            return error;
        UpdateCachedL2Entry(place.L2Offset, place.L2Index, raw);
    }
    // A new table must be down before the L1 entry names it, and a changed entry before the
    // compressed cluster it replaced is uncounted.
    if (std::error_code error = file_->Flush())
        return error;
    // 4. The L1 entry of a new table.
    if (needL2) {
        const std::uint64_t l1Raw = EncodeQcow2L1Entry(plan.NewL2, true);
        if (std::error_code error = file_->WriteAt(l1EntryAt, WriteQcow2Entry(l1Raw)))
            return error;
        l1_[place.L1Index] = l1Raw;
        if (std::error_code error = file_->Flush())
            return error;
    }
    // 5. The compressed cluster's bytes are no longer the disk's.
    if (freed.empty())
        return {};
    // Last of all: uncounted earlier, the old bytes could be recorded as free after a cut while
    // the L2 entry still pointed to them. Each count goes down by one, so a cluster shared by two
    // compressed ones goes from 2 to 1 and stays in use.
    for (std::uint64_t at : freed)
        if (std::error_code error = ChangeRefcount(at, -1))
            return error;
    return file_->Flush();
}

} // namespace quorbin
