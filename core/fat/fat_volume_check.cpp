// The whole-volume check: the FAT copies read whole, the directory tree
// walked from the root with one owner per cluster, so that each cluster is
// looked at once before any sharing or loop is found, then the lost
// clusters and the differences between the copies told apart as ours or
// not.
#include "fat_volume_check.h"

#include "fat_file_system.h"

#include <algorithm>

namespace quorbin {

namespace {

// A cluster no chain has claimed.
constexpr std::uint32_t kNoOwner = 0;
// Marks of the lost clusters that a note of ours names, in each copy's view.
constexpr std::uint8_t kOursInFirstCopy = 1;
constexpr std::uint8_t kOursInOtherCopy = 2;

bool IsDotEntry(const TDirectoryEntry& entry) {
    static constexpr TShortName kDot = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    static constexpr TShortName kDotDot = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    return entry.Name == kDot || entry.Name == kDotDot;
}

// A deleted entry that was a temporary file of ours ("~QB1A2B3.TMP" with its
// first byte marked deleted): its cluster fields still name the chain it had.
bool IsRemovedTemporaryFile(const TDirectoryEntry& entry) {
    if (!entry.IsDeleted() || entry.IsLongName())
        return false;
    TShortName name = entry.Name;
    name[0] = '~';
    return IsTemporaryFileName(ShortNameText(name));
}

} // namespace

// The walk over one volume, reading through the volume's own reads.
class TVolumeWalk {
public:
    TVolumeWalk(const TFatFileSystem& volume, TVolumeCheck& check)
        : volume_(volume), table_(volume.table_), check_(check) {}

    std::error_code Run();

private:
    struct TOwner {
        std::string Name; // "\WINDOWS\WIN.INI", or "the root folder"
        bool Directory = false;
    };
    struct TFolder {
        std::uint32_t Owner = 0;
        std::vector<std::uint32_t> Clusters; // empty: FAT12/16's fixed root
        std::string Path;                    // "" for the root, "\WINDOWS" below it
        bool Root = false;
        std::uint32_t ParentFirst = 0; // what its ".." names: 0 for the root
    };

    std::uint32_t Value(std::uint32_t cluster) const {
        return table_.Value(first_.Stored(cluster));
    }
    std::string Describe(std::uint32_t owner) const {
        const TOwner& who = owners_[owner];
        return who.Directory && who.Name.front() == '\\' ? "the folder " + who.Name : who.Name;
    }
    void Damage(std::string text) {
        if (check_.Damage.empty())
            check_.Damage = std::move(text);
    }

    // Claims the chain from `first` for `owner`, to its end mark. False, with
    // the damage said, when the chain cannot be the owner's alone.
    bool Claim(std::uint32_t first, std::uint32_t owner, std::uint64_t minimum,
               std::uint64_t maximum, std::vector<std::uint32_t>* clusters);
    std::error_code ReadFolder(const TFolder& folder, std::vector<char>& bytes) const;
    // Whether a "." or ".." entry names what it must: the folder itself, or
    // its parent. Every reader passes over them, so one that named anything
    // else would hide a chain from the walk.
    bool DotEntryHolds(const TFolder& folder, const TDirectoryEntry& entry);
    // The folder's entries claimed; its subfolders added to those to walk.
    void WalkEntries(const TFolder& folder, std::span<const char> bytes,
                     std::vector<TFolder>& pending);
    // The root's notes of ours: save records and removed temporary files.
    void ReadNotes(std::span<const char> rootBytes);
    // The lost chain from `start` in the view of `entries`, marked `mark`.
    std::vector<std::uint32_t> LostChain(std::uint32_t start, const TFatCopy& entries,
                                         std::uint8_t mark);
    // Whether the copies may differ at `cluster`: they agree there, or differ
    // as a cut save of ours leaves them (then to be mended). False, with the
    // damage said, otherwise.
    bool CopiesAgreeAt(std::uint32_t cluster, const TFatCopy& other, std::uint32_t grownHere);
    void CompareCopies();

    const TFatFileSystem& volume_;
    const TFatTable& table_;
    TVolumeCheck& check_;
    TFatCopy first_;                   // the FAT that DOS reads
    std::vector<std::uint32_t> owner_; // by cluster: an index into owners_, or kNoOwner
    std::vector<TOwner> owners_;
    std::vector<std::uint8_t> ours_; // by cluster: kOursIn… marks
    std::vector<std::uint32_t> noteStarts_;
    std::vector<std::uint32_t> rootClusters_; // FAT32's root chain
    std::uint32_t rootOwner_ = kNoOwner;
    std::error_code readError_;
};

bool TVolumeWalk::Claim(std::uint32_t first, std::uint32_t owner, std::uint64_t minimum,
                        std::uint64_t maximum, std::vector<std::uint32_t>* clusters) {
    std::uint64_t count = 0;
    std::uint32_t cluster = first;
    for (;;) {
        if (!table_.IsDataCluster(cluster)) {
            Damage("the FAT chain of " + Describe(owner) + " points outside the volume");
            return false;
        }
        if (owner_[cluster] == owner) {
            Damage("the FAT chain of " + Describe(owner) + " loops");
            return false;
        }
        if (owner_[cluster] != kNoOwner) {
            Damage(Describe(owner_[cluster]) + " and " + Describe(owner) + " share cluster " +
                   std::to_string(cluster) + " (cross-linked)");
            return false;
        }
        owner_[cluster] = owner;
        if (clusters)
            clusters->push_back(cluster);
        if (++count > maximum) {
            Damage(Describe(owner) + " is longer than a folder can be");
            return false;
        }
        const std::uint32_t next = Value(cluster);
        if (table_.IsEndOfChain(next))
            break;
        if (next == 0 || table_.IsBad(next)) {
            Damage("the FAT chain of " + Describe(owner) + " runs into a " +
                   (next == 0 ? "free" : "bad") + " cluster before its end");
            return false;
        }
        cluster = next;
    }
    if (count < minimum) {
        Damage("the FAT chain of " + Describe(owner) + " ends before its size is reached");
        return false;
    }
    return true;
}

std::error_code TVolumeWalk::ReadFolder(const TFolder& folder, std::vector<char>& bytes) const {
    if (folder.Clusters.empty()) {
        bytes.resize(std::uint64_t{volume_.rootRegionSectors_} * volume_.geometry_.BytesPerSector);
        return volume_.ReadVolume(volume_.rootRegionSector_ * volume_.geometry_.BytesPerSector,
                                  bytes);
    }
    const std::uint32_t clusterBytes = volume_.clusterBytes_;
    bytes.resize(folder.Clusters.size() * std::uint64_t{clusterBytes});
    for (std::size_t i = 0; i < folder.Clusters.size(); ++i)
        if (std::error_code error =
                volume_.ReadVolume(volume_.ClusterOffset(folder.Clusters[i]),
                                   std::span<char>(bytes).subspan(i * clusterBytes, clusterBytes)))
            return error;
    return {};
}

bool TVolumeWalk::DotEntryHolds(const TFolder& folder, const TDirectoryEntry& entry) {
    const std::uint32_t first = FirstCluster(entry, volume_.geometry_.Type);
    const bool self = entry.Name[1] == ' ';
    // FAT32 tools write the root's own cluster or 0 into "..".
    const bool holds =
        !folder.Root && entry.IsDirectory() &&
        (self ? first == folder.Clusters.front()
              : first == folder.ParentFirst ||
                    (folder.ParentFirst == 0 && volume_.geometry_.Type == TFatType::Fat32 &&
                     first == volume_.rootCluster_));
    if (!holds)
        Damage(Describe(folder.Owner) + " holds a damaged '" + (self ? "." : "..") + "' entry");
    return holds;
}

void TVolumeWalk::WalkEntries(const TFolder& folder, std::span<const char> bytes,
                              std::vector<TFolder>& pending) {
    const std::uint32_t clusterBytes = volume_.clusterBytes_;
    const std::uint64_t slots =
        folder.Clusters.empty() ? volume_.rootEntryCount_ : bytes.size() / kDirectoryEntryBytes;
    for (std::uint64_t slot = 0; slot < slots && check_.Damage.empty(); ++slot) {
        const TDirectoryEntry entry =
            ParseDirectoryEntry(bytes.subspan(slot * kDirectoryEntryBytes, kDirectoryEntryBytes));
        if (entry.IsEnd())
            break;
        if (entry.IsDeleted() || entry.IsLongName() || entry.IsVolumeLabel())
            continue;
        if (IsDotEntry(entry)) {
            if (!DotEntryHolds(folder, entry))
                return;
            continue;
        }
        const std::uint32_t first = FirstCluster(entry, volume_.geometry_.Type);
        const std::uint32_t owner = static_cast<std::uint32_t>(owners_.size());
        owners_.push_back({folder.Path + "\\" + ShortNameText(entry.Name), entry.IsDirectory()});
        if (entry.IsDirectory()) {
            if (first == 0) {
                Damage(Describe(owner) + " names no cluster");
                return;
            }
            TFolder sub{
                owner, {}, owners_.back().Name, false, folder.Root ? 0 : folder.Clusters.front()};
            if (!Claim(first, owner, 1,
                       std::max<std::uint64_t>(1, kMaxDirectoryBytes / clusterBytes),
                       &sub.Clusters))
                return;
            pending.push_back(std::move(sub));
            continue;
        }
        const std::uint64_t needed = (std::uint64_t{entry.Size} + clusterBytes - 1) / clusterBytes;
        if (first == 0) {
            if (needed != 0)
                Damage("the FAT chain of " + Describe(owner) + " ends before its size is reached");
            continue;
        }
        if (!Claim(first, owner, needed, volume_.geometry_.ClusterCount, nullptr))
            return;
    }
}

void TVolumeWalk::ReadNotes(std::span<const char> rootBytes) {
    const std::uint64_t slots = rootBytes.size() / kDirectoryEntryBytes;
    bool pastEnd = false;
    for (std::uint64_t slot = 0; slot < slots; ++slot) {
        const std::span<const char> bytes =
            rootBytes.subspan(slot * kDirectoryEntryBytes, kDirectoryEntryBytes);
        // A record may lie just past the end mark, where a cut save left it
        // before the entry it was making took the mark's place.
        if (const std::optional<TSaveRecord> record = ParseSaveRecord(bytes)) {
            check_.NoteSlots.push_back(slot);
            noteStarts_.push_back(record->NewChain);
            noteStarts_.push_back(record->OldChain);
            continue;
        }
        const TDirectoryEntry entry = ParseDirectoryEntry(bytes);
        pastEnd = pastEnd || entry.IsEnd();
        const std::uint32_t first = FirstCluster(entry, volume_.geometry_.Type);
        if (!pastEnd && IsRemovedTemporaryFile(entry) && first != 0) {
            check_.NoteSlots.push_back(slot);
            noteStarts_.push_back(first);
        }
    }
}

std::vector<std::uint32_t> TVolumeWalk::LostChain(std::uint32_t start, const TFatCopy& entries,
                                                  std::uint8_t mark) {
    std::vector<std::uint32_t> chain;
    std::uint32_t cluster = start;
    while (table_.IsDataCluster(cluster) && owner_[cluster] == kNoOwner &&
           !(ours_[cluster] & mark)) {
        const std::uint32_t next = table_.Value(entries.Stored(cluster));
        if (next == 0 || table_.IsBad(next))
            break;
        ours_[cluster] |= mark;
        chain.push_back(cluster);
        if (table_.IsEndOfChain(next))
            break;
        cluster = next;
    }
    return chain;
}

void TVolumeWalk::CompareCopies() {
    TFatCopy other;
    for (std::uint32_t copy : table_.KeptCopies()) {
        if (copy == volume_.geometry_.ActiveFat)
            continue;
        if (std::error_code error = table_.ReadCopy(copy, other)) {
            readError_ = error;
            return;
        }
        // What a cut save left in this copy: the chains it was freeing, still
        // whole or in part here.
        for (std::uint32_t start : noteStarts_)
            (void)LostChain(start, other, kOursInOtherCopy); // only the marks are wanted
        // A growth of FAT32's root that reached this copy only: the root's
        // last cluster links on, here alone, to a cluster free in the first.
        std::uint32_t grownHere = 0;
        if (!rootClusters_.empty()) {
            const std::uint32_t next = table_.Value(other.Stored(rootClusters_.back()));
            if (table_.IsDataCluster(next) && owner_[next] == kNoOwner && Value(next) == 0 &&
                table_.IsEndOfChain(table_.Value(other.Stored(next))))
                grownHere = next;
        }
        // Blocks of entries whose bytes are the same are passed over whole.
        constexpr std::uint32_t kBlockEntries = 4096;
        for (std::uint32_t block = 2; block < first_.Count(); block += kBlockEntries) {
            const std::uint32_t end = std::min(first_.Count(), block + kBlockEntries);
            if (first_.SameRange(other, block, end))
                continue;
            for (std::uint32_t cluster = block; cluster < end; ++cluster)
                if (!CopiesAgreeAt(cluster, other, grownHere))
                    return;
        }
    }
}

bool TVolumeWalk::CopiesAgreeAt(std::uint32_t cluster, const TFatCopy& other,
                                std::uint32_t grownHere) {
    if (first_.Stored(cluster) == other.Stored(cluster) || (ours_[cluster] & kOursInFirstCopy))
        return true;
    const std::size_t rootLength = rootClusters_.size();
    const bool grownInOther =
        grownHere != 0 && (cluster == grownHere || cluster == rootClusters_.back());
    // The root's last link and its new cluster's end mark, which a cut
    // growth of FAT32's root wrote to the first copy only.
    const bool grownInFirst =
        rootLength >= 2 &&
        ((cluster == rootClusters_[rootLength - 2] &&
          table_.IsEndOfChain(table_.Value(other.Stored(cluster)))) ||
         (cluster == rootClusters_[rootLength - 1] && table_.Value(other.Stored(cluster)) == 0));
    if ((ours_[cluster] & kOursInOtherCopy) || grownInOther || grownInFirst) {
        check_.CopiesToMend.push_back(cluster);
        return true;
    }
    Damage("its FAT copies differ at cluster " + std::to_string(cluster));
    return false;
}

std::error_code TVolumeWalk::Run() {
    check_ = TVolumeCheck();
    if (std::error_code error = table_.ReadCopy(volume_.geometry_.ActiveFat, first_))
        return error;
    owner_.assign(first_.Count(), kNoOwner);
    ours_.assign(first_.Count(), 0);
    owners_.push_back({"", false}); // kNoOwner
    rootOwner_ = static_cast<std::uint32_t>(owners_.size());
    owners_.push_back({"the root folder", true});

    TFolder root{rootOwner_, {}, "", true, 0};
    if (volume_.geometry_.Type == TFatType::Fat32) {
        const std::uint64_t limit =
            std::max<std::uint64_t>(1, kMaxDirectoryBytes / volume_.clusterBytes_);
        if (!Claim(volume_.rootCluster_, rootOwner_, 1, limit, &root.Clusters))
            return {};
        rootClusters_ = root.Clusters;
    }
    std::vector<TFolder> pending;
    std::vector<char> bytes;
    if (std::error_code error = ReadFolder(root, bytes))
        return error;
    ReadNotes(bytes);
    WalkEntries(root, bytes, pending);
    while (!pending.empty() && check_.Damage.empty()) {
        const TFolder folder = std::move(pending.back());
        pending.pop_back();
        if (std::error_code error = ReadFolder(folder, bytes))
            return error;
        WalkEntries(folder, bytes, pending);
    }
    if (!check_.Damage.empty())
        return {};

    for (std::uint32_t start : noteStarts_) {
        std::vector<std::uint32_t> chain = LostChain(start, first_, kOursInFirstCopy);
        if (!chain.empty())
            check_.OurLostChains.push_back(std::move(chain));
    }
    for (std::uint32_t cluster = 2; cluster < first_.Count(); ++cluster)
        check_.FreeClusters += Value(cluster) == 0 ? 1 : 0;
    CompareCopies();
    return readError_;
}

std::error_code TFatFileSystem::CheckWholeVolume(TVolumeCheck& check) const {
    table_.Discard(); // what another program wrote since is read afresh
    TVolumeWalk walk(*this, check);
    return walk.Run();
}

} // namespace quorbin
