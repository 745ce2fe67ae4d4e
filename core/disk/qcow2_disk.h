// The disk inside a QEMU disk image (qcow2), versions 2 and 3: each cluster
// of the disk found through the L1 and the L2 table, in the file, marked as
// zeros, compressed, or not there (then the backing file's, or zeros).
// Clusters the disk gains are added at the end of the file, counted in the
// refcount blocks before anything points to them.
#pragma once

#include "container_file.h"
#include "disk.h"
#include "image_access.h"
#include "lacked_feature.h"
#include "parent_disk.h"
#include "qcow2_format.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorbin {

// The disk of the qcow2 in `file`; or what is wrong with the file, to follow
// the image's name. Reads and checks the header, its extensions, the L1
// table, the refcount table and the snapshot table, and opens the backing
// file through `openParent` (by its name as the header spells it), before
// anything is read or written through the disk. An L2 table or a refcount
// block is read, and checked, when first used.
std::variant<std::unique_ptr<TDisk>, std::string>
OpenQcow2Disk(std::shared_ptr<TContainerFile> file, const TParentOpener& openParent);

// The feature of the qcow2 in `file` that this program does not read it
// with (encryption, an external data file, extended L2 entries, zstd, an
// unknown incompatible bit), or for ReadWrite does not write it with
// (internal snapshots, the dirty bit), as its open or its first write would
// refuse it; nothing for a damaged header, which the open tells.
std::optional<TLackedFeature> Qcow2LackedFeature(const TContainerFile& file, TImageAccess access);
// Before QEMU writes a qcow2 this program lacks a Checkable feature for:
// the open's checks and the check of every cluster's references, the
// refcounts left out where the dirty bit says they may be stale (QEMU mends
// them at its open). What is wrong, to follow the image's name, or nothing.
std::optional<std::string> Qcow2DamageBeforeQemu(std::shared_ptr<TContainerFile> file,
                                                 const TParentOpener& openParent);

// Why an open qcow2 disk may be read but not written (internal snapshots,
// the dirty or the corrupt bit), or nothing. Its writes fail while it is.
std::optional<std::string> Qcow2WriteRefusal(const TDisk& qcow2Disk);
// Makes an open qcow2 disk ready for its first write: every cluster of the
// file its structures and its disk use checked to be used once, inside the
// file and counted (a read-only open never pays for this). Returns why it
// may not be written, or nothing; the first Write does the same if this was
// not called, and fails while there is a reason.
std::optional<std::string> PrepareQcow2Writing(TDisk& qcow2Disk);

// What the last read or write that failed with DamagedCompressed found, in
// words: the cluster's place, then the decoder's reason ("compressed cluster
// 7 of the disk, at 0x1064 in the file: the compressed data ends too soon");
// empty before any. An error code carries no text, so it is kept here.
std::string Qcow2DamageText(const TDisk& qcow2Disk);

// The bytes of L2 tables the disk holds in memory now, never more than a
// bound of a few MB whatever the image (the browser's memory is small).
std::uint64_t Qcow2CachedL2Bytes(const TDisk& qcow2Disk);

// The errors of a read or a write that the file's structures refuse.
enum class TQcow2Error {
    WritingRefused = 1, // snapshots, the dirty or the corrupt bit
    DamagedL2,          // an entry points where it may not
    SharedCluster,      // what the write would change has a refcount above 1
    DamagedCompressed,  // a compressed cluster does not decompress
    DamagedRefcount,    // a cluster in use counted 0, or a free one counted
    Broken,             // an earlier write failed half way
    TooLarge,           // the file cannot grow further
    DamagedReferences,  // a cluster of the file used twice, outside it, or not counted
};
const std::error_category& Qcow2Category();
std::error_code Qcow2Error(TQcow2Error error);

class TQcow2Disk : public TDisk {
public:
    std::uint64_t Size() const override { return header_.Size; }
    std::error_code Read(std::uint64_t offset, std::span<char> bytes) const override;
    // A cluster in the file with a refcount of 1 is written in place. Any
    // other (not there, zeros, compressed) gets a new cluster at the end of
    // the file, in an order a cut anywhere leaves at most leaked clusters
    // behind: the whole cluster, flush; its refcount (new refcount blocks,
    // a grown refcount table and the header pointing at it), flush; the L2
    // entry (in a new L2 table where there was none), flush; the L1 entry,
    // flush. A failed write is reported, the disk reads as before or as
    // written, and takes no more writes until it is opened again.
    std::error_code Write(std::uint64_t offset, std::span<const char> bytes) override;
    std::error_code Flush() override { return file_->Flush(); }

    const std::optional<std::string>& WriteRefusal() const { return writeRefusal_; }
    const std::string& DamageText() const { return damageText_; }
    std::uint64_t CachedL2Bytes() const { return l2Tables_.size() * ClusterSize(); }
    // Runs the check of every cluster's references once; the refusal then.
    const std::optional<std::string>& PrepareWriting();

private:
    friend std::variant<std::unique_ptr<TDisk>, std::string>
    OpenQcow2Disk(std::shared_ptr<TContainerFile> file, const TParentOpener& openParent);
    friend std::optional<std::string> Qcow2DamageBeforeQemu(std::shared_ptr<TContainerFile> file,
                                                            const TParentOpener& openParent);
    TQcow2Disk() = default;
    // The open; `forCheck` lets a Checkable lacked feature through, for a
    // disk that is only checked, never read or written.
    static std::variant<std::unique_ptr<TDisk>, std::string>
    Open(std::shared_ptr<TContainerFile> file, const TParentOpener& openParent, bool forCheck);

    // A stretch of the file the structures hold, for the checks that
    // nothing points onto another.
    struct TRegion {
        std::uint64_t Start;
        std::uint64_t End;
        std::string Name;
    };
    // Where a cluster of the disk lies.
    struct TPlace {
        std::size_t L1Index = 0;
        std::size_t L2Index = 0;
        std::uint64_t L2Offset = 0; // 0: no L2 table
        TQcow2L2Entry Entry;        // all zero without an L2 table
    };
    // The new clusters of an addition, and where each goes.
    struct TPlan {
        std::uint64_t Data = 0;
        std::uint64_t NewL2 = 0;    // 0: the L2 table is there
        std::uint64_t NewTable = 0; // 0: the refcount table stays
        std::uint64_t TableClusters = 0;
        std::map<std::uint64_t, std::uint64_t> NewBlocks; // table index -> block
        std::vector<std::uint64_t> Clusters;              // each counted once
    };

    std::uint64_t ClusterSize() const { return std::uint64_t{1} << header_.ClusterBits; }
    std::uint64_t L2Entries() const { return ClusterSize() / kQcow2EntrySize; }
    std::uint64_t RefcountsPerBlock() const { return ClusterSize() * 8 >> header_.RefcountOrder; }
    std::error_code Locate(std::uint64_t cluster, TPlace& place) const;
    std::error_code L2Table(std::uint64_t offset, const std::vector<std::uint64_t>*& table) const;
    std::error_code RefcountBlock(std::uint64_t offset, std::string*& block) const;
    std::error_code Refcount(std::uint64_t hostOffset, std::uint64_t& count) const;
    std::error_code RequireSole(std::uint64_t hostOffset) const;
    // The cluster's bytes as the disk reads them now.
    std::error_code ReadCluster(std::uint64_t cluster, const TPlace& place,
                                std::span<char> bytes) const;
    std::error_code ReadCompressed(std::uint64_t cluster, const TQcow2L2Entry& entry,
                                   std::span<char> bytes) const;
    // The host clusters a compressed cluster's bytes lie in.
    std::vector<std::uint64_t> CompressedClusters(const TQcow2L2Entry& entry) const;
    bool OntoMetadata(std::uint64_t start, std::uint64_t end) const;
    // What is wrong with where an L2 entry points, short ("lies outside the
    // file"), or nothing; whether it lies on another structure is not asked.
    std::optional<std::string> L2EntryProblem(const TQcow2L2Entry& entry) const;
    // What the whole image's references break (a cluster of the file used
    // twice, one outside the file, one counted less than it is used), or
    // nothing. Reads every L2 table and refcount block once, keeping none.
    // Without `checkCounts`, only whether each cluster is used once and
    // inside the file.
    std::optional<std::string> ReferenceProblem(bool checkCounts = true) const;
    // A new or changed L2 table in the cache, which stays within its bound.
    void CacheL2Table(std::uint64_t offset, std::vector<std::uint64_t> entries) const;
    void UpdateCachedL2Entry(std::uint64_t offset, std::size_t index, std::uint64_t raw);

    std::error_code WriteCluster(std::uint64_t cluster, std::uint64_t within,
                                 std::span<const char> bytes);
    std::error_code FillPreallocated(const TPlace& place, std::uint64_t cluster,
                                     std::uint64_t within, std::span<const char> bytes);
    std::error_code AddCluster(const TPlace& place, std::uint64_t cluster, std::uint64_t within,
                               std::span<const char> bytes);
    // Where the new clusters go: behind the file's end, past any cluster
    // there that is counted already (a cut addition's leak).
    std::error_code MakePlan(bool needL2, TPlan& plan) const;
    std::error_code CountPlan(const TPlan& plan);
    std::error_code ChangeRefcount(std::uint64_t hostOffset, std::int64_t by);
    std::error_code ClearAutoclear();

    std::shared_ptr<TContainerFile> file_;
    std::shared_ptr<const TDisk> parent_;
    TQcow2Header header_;
    std::vector<std::uint64_t> l1_;            // raw entries
    std::vector<std::uint64_t> refcountTable_; // raw entries
    std::vector<TRegion> metadata_;            // sorted by start
    std::uint64_t fileEnd_ = 0;                // where the next cluster may go
    std::uint64_t openSize_ = 0;               // the file's size at the open
    std::optional<std::string> writeRefusal_;
    bool broken_ = false; // a write failed half way: reopen before the next
    bool referencesChecked_ = false;
    // The L2 tables last used, oldest first out beyond a bound: a disk of
    // 512-byte clusters has 32 MB of them for 2 GB.
    mutable std::map<std::uint64_t, std::vector<std::uint64_t>> l2Tables_;
    mutable std::deque<std::uint64_t> l2Order_;
    mutable std::string damageText_;
    mutable std::map<std::uint64_t, std::string> refcountBlocks_;
};

} // namespace quorbin
