// The check of a qcow2's references before its first write: every cluster
// of the file that the header, the L1 table, the refcount table and its
// blocks, the snapshot table, the L2 tables and the disk's clusters use is
// used once (compressed clusters may share theirs with each other only),
// lies inside the file, and is counted at least as often as it is used.
// Without it a damaged image could have a write to one cluster of the disk
// change another, or a table. One bit per cluster of the file in use; every
// L2 table and refcount block read once and let go.
#include "qcow2_disk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <functional>
#include <map>
#include <unordered_map>

namespace quorbin {

namespace {

std::string DamagedWords(const std::string& problem) {
    return "it is damaged: " + problem +
           ". Nothing was written; run qemu-img check -r all on it, then try again";
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// One bit per cluster of the file, in pieces made as they are first used:
// memory follows the clusters in use, not the file's length (a hostile
// file may be sparse and huge).
class TClusterBits {
public:
    static constexpr std::uint64_t kPieceBits = 4096;
    using TPiece = std::array<std::uint64_t, kPieceBits / 64>;
    bool Test(std::uint64_t at) const {
        const auto found = pieces_.find(at / kPieceBits);
        return found != pieces_.end() && ((found->second[Word(at)] >> (at % 64)) & 1);
    }
    void Set(std::uint64_t at) {
        pieces_.try_emplace(at / kPieceBits).first->second[Word(at)] |= std::uint64_t{1}
                                                                        << (at % 64);
    }
    // Every cluster set, in order, to `visit` (false stops it: then false).
    template <typename TVisit> bool Each(const TVisit& visit) const {
        for (const auto& [index, piece] : pieces_)
            for (std::size_t w = 0; w < piece.size(); ++w)
                for (std::uint64_t bits = piece[w]; bits != 0; bits &= bits - 1)
                    if (!visit(index * kPieceBits + w * 64 +
                               static_cast<std::uint64_t>(std::countr_zero(bits))))
                        return false;
        return true;
    }

private:
    static std::size_t Word(std::uint64_t at) {
        return static_cast<std::size_t>(at % kPieceBits / 64);
    }
    std::map<std::uint64_t, TPiece> pieces_; // zero-filled when made
};

// Who uses a cluster of the file: one of the structures (by its index in
// the disk's list of them), or a cluster of the disk.
enum class TUser { Structure, Data, Compressed };
struct TReference {
    TUser User = TUser::Data;
    std::uint64_t Index = 0; // the structure's, or the disk's cluster
};

} // namespace

std::optional<std::string> TQcow2Disk::ReferenceProblem(bool checkCounts) const {
    const std::uint64_t clusterSize = ClusterSize();
    const std::uint64_t fileClusters = (openSize_ + clusterSize - 1) / clusterSize;
    auto describe = [&](const TReference& reference) {
        switch (reference.User) {
        case TUser::Structure:
            return "its " + metadata_[static_cast<std::size_t>(reference.Index)].Name;
        case TUser::Data:
            return "cluster " + std::to_string(reference.Index) + " of the disk";
        case TUser::Compressed:
            break;
        }
        return "compressed cluster " + std::to_string(reference.Index) + " of the disk";
    };

    // Each use of a cluster of the file, in one fixed order, to `visit`
    // (which returns false to stop); or what keeps the walk from going on.
    using TVisit = std::function<bool(std::uint64_t cluster, const TReference&)>;
    auto walk = [&](const TVisit& visit) -> std::optional<std::string> {
        for (std::size_t i = 0; i < metadata_.size(); ++i)
            for (std::uint64_t at = metadata_[i].Start; at < metadata_[i].End; at += clusterSize)
                if (!visit(at / clusterSize, {TUser::Structure, i}))
                    return std::nullopt;
        std::string bytes(static_cast<std::size_t>(clusterSize), '\0');
        for (std::size_t i = 0; i < l1_.size(); ++i) {
            const std::uint64_t l2Offset = DecodeQcow2L1Entry(l1_[i]).L2Offset;
            if (l2Offset == 0)
                continue;
            if (std::error_code error = file_->ReadAt(l2Offset, bytes))
                return "its L2 table " + std::to_string(i) + " cannot be read: " + error.message();
            for (std::uint64_t j = 0; j < L2Entries(); ++j) {
                const TQcow2L2Entry entry =
                    DecodeQcow2L2Entry(ReadQcow2Entry(bytes, j), header_.ClusterBits);
                const std::uint64_t guest = i * L2Entries() + j;
                const TReference reference{entry.Compressed ? TUser::Compressed : TUser::Data,
                                           guest};
                if (std::optional<std::string> problem = L2EntryProblem(entry))
                    return describe(reference) + " " + *problem;
                if (entry.Compressed) {
                    for (std::uint64_t at : CompressedClusters(entry))
                        if (!visit(at / clusterSize, reference))
                            return std::nullopt;
                } else if (entry.HostOffset != 0 &&
                           !visit(entry.HostOffset / clusterSize, reference))
                    return std::nullopt;
            }
        }
        return std::nullopt;
    };
    // The first use of a cluster of the file.
    auto firstUser = [&](std::uint64_t cluster) {
        TReference first;
        walk([&](std::uint64_t at, const TReference& reference) {
            if (at != cluster)
                return true;
            first = reference;
            return false;
        });
        return first;
    };

    TClusterBits used;
    TClusterBits compressed; // used by compressed clusters only
    // The uses beyond the first of a cluster that compressed clusters share.
    std::unordered_map<std::uint64_t, std::uint64_t> moreUses;
    std::optional<std::string> problem;
    auto mark = [&](std::uint64_t cluster, const TReference& reference) {
        if (cluster >= fileClusters) {
            problem = describe(reference) + " lies outside the file";
            return false;
        }
        const bool isCompressed = reference.User == TUser::Compressed;
        if (!used.Test(cluster)) {
            used.Set(cluster);
            if (isCompressed)
                compressed.Set(cluster);
            return true;
        }
        if (isCompressed && compressed.Test(cluster)) {
            ++moreUses[cluster];
            return true;
        }
        problem = describe(firstUser(cluster)) + " and " + describe(reference) +
                  " share the cluster of the file at " + Hex(cluster * clusterSize);
        return false;
    };
    if (std::optional<std::string> stopped = walk(mark))
        return stopped;
    if (problem || !checkCounts)
        return problem;

    // Each cluster used counted at least as often, its block read once.
    const std::uint64_t perBlock = RefcountsPerBlock();
    std::string block(static_cast<std::size_t>(clusterSize), '\0');
    std::uint64_t blockIndex = ~std::uint64_t{0};
    std::uint64_t blockOffset = 0;
    used.Each([&](std::uint64_t cluster) {
        const std::uint64_t index = cluster / perBlock;
        if (index != blockIndex) {
            blockIndex = index;
            blockOffset = index < refcountTable_.size()
                              ? DecodeQcow2RefcountTableEntry(refcountTable_[index]).BlockOffset
                              : 0;
            if (blockOffset != 0)
                if (std::error_code error = file_->ReadAt(blockOffset, block)) {
                    problem = "its refcount block " + std::to_string(index) +
                              " cannot be read: " + error.message();
                    return false;
                }
        }
        const std::uint64_t count =
            blockOffset != 0 ? ReadQcow2Refcount(block, cluster % perBlock, header_.RefcountOrder)
                             : 0;
        const auto more = moreUses.find(cluster);
        const std::uint64_t uses = 1 + (more == moreUses.end() ? 0 : more->second);
        if (count >= uses)
            return true;
        const std::string user = describe(firstUser(cluster));
        problem = uses == 1
                      ? user + " lies in the cluster of the file at " + Hex(cluster * clusterSize) +
                            ", whose refcount is " + std::to_string(count)
                      : "the cluster of the file at " + Hex(cluster * clusterSize) + " is used " +
                            std::to_string(uses) + " times (first by " + user +
                            ") but its refcount is " + std::to_string(count);
        return false;
    });
    if (problem)
        return problem;
    return std::nullopt;
}

const std::optional<std::string>& TQcow2Disk::PrepareWriting() {
    if (referencesChecked_ || writeRefusal_)
        return writeRefusal_;
    referencesChecked_ = true;
    if (std::optional<std::string> problem = ReferenceProblem())
        writeRefusal_ = DamagedWords(*problem);
    return writeRefusal_;
}

std::optional<std::string> Qcow2DamageBeforeQemu(std::shared_ptr<TContainerFile> file,
                                                 const TParentOpener& openParent) {
    auto opened = TQcow2Disk::Open(std::move(file), openParent, true);
    if (std::string* problem = std::get_if<std::string>(&opened))
        return "cannot be opened as a qcow2 image: " + *problem;
    const auto& disk = static_cast<const TQcow2Disk&>(*std::get<std::unique_ptr<TDisk>>(opened));
    if (disk.header_.IncompatibleFeatures & kQcow2Corrupt)
        return std::string("can only be read: ") + *disk.writeRefusal_;
    const bool countsTrusted = (disk.header_.IncompatibleFeatures & kQcow2Dirty) == 0;
    if (std::optional<std::string> problem = disk.ReferenceProblem(countsTrusted))
        return "can only be read: " + DamagedWords(*problem);
    return std::nullopt;
}

std::optional<std::string> PrepareQcow2Writing(TDisk& qcow2Disk) {
    return static_cast<TQcow2Disk&>(qcow2Disk).PrepareWriting();
}

} // namespace quorbin
