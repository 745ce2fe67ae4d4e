// The disk inside a QEMU disk image (qcow2), versions 2 and 3: each cluster
// of the disk found through the L1 and the L2 table, in the file, marked as
// zeros, compressed, or not there (then the backing file's, or zeros).
// Clusters the disk gains are added at the end of the file, counted in the
// refcount blocks before anything points to them.
#pragma once

#include "container_file.h"
#include "disk.h"
#include "parent_disk.h"
#include "qcow2_format.h"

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

// Why an open qcow2 disk may be read but not written (internal snapshots,
// the dirty or the corrupt bit), or nothing. Its writes fail while it is.
std::optional<std::string> Qcow2WriteRefusal(const TDisk& qcow2Disk);

// The errors of a read or a write that the file's structures refuse.
enum class TQcow2Error {
    WritingRefused = 1, // snapshots, the dirty or the corrupt bit
    DamagedL2,          // an entry points where it may not
    SharedCluster,      // what the write would change has a refcount above 1
    DamagedCompressed,  // a compressed cluster does not decompress
    DamagedRefcount,    // a cluster in use counted 0, or a free one counted
    Broken,             // an earlier write failed half way
    TooLarge,           // the file cannot grow further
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

private:
    friend std::variant<std::unique_ptr<TDisk>, std::string>
    OpenQcow2Disk(std::shared_ptr<TContainerFile> file, const TParentOpener& openParent);
    TQcow2Disk() = default;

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
    std::error_code ReadCompressed(const TQcow2L2Entry& entry, std::span<char> cluster) const;
    // The host clusters a compressed cluster's bytes lie in.
    std::vector<std::uint64_t> CompressedClusters(const TQcow2L2Entry& entry) const;
    bool OntoMetadata(std::uint64_t start, std::uint64_t end) const;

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
    mutable std::map<std::uint64_t, std::vector<std::uint64_t>> l2Tables_;
    mutable std::map<std::uint64_t, std::string> refcountBlocks_;
};

} // namespace quorbin
