// The files of a FAT12/16/32 volume's root directory, read and replaced
// through a TDisk without any outside tool: a file is replaced all at once
// (a note of the save, new clusters, then its one directory entry, then the
// old clusters freed), so that a save cut at any point leaves the old file
// or the new one, and the next start can tell what the cut left.
//
// Hostile volumes are refused before anything is written: a boot sector
// whose fields disagree, or, by the check of the whole volume that comes
// before the first write, any chain of the tree that loops, leaves the
// volume, breaks, ends early or shares clusters with another, and FAT copies
// that differ other than as a cut save of ours leaves them. Nothing is read
// or written outside the volume, and the work is linear in its size.
#pragma once

#include "disk.h"
#include "fat_layout.h"
#include "fat_root_directory.h"
#include "fat_table.h"
#include "fat_volume_check.h"
#include "file_services.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace quorbin {

// A directory entry's first cluster; FAT12/16 keep other things, or nothing,
// in the high half.
std::uint32_t FirstCluster(const TDirectoryEntry& entry, TFatType type);

// What follows the volume's name in the refusal of a boot sector whose
// fields disagree, before the reason.
inline constexpr std::string_view kUnusableVolume = " is not a usable FAT volume: ";

class TFatFileSystem {
public:
    // The volume at `offset` of `disk`, its length taken from its boot
    // sector, whose fields are checked to agree and to fit in the disk.
    // Otherwise a one-line reason that names the volume as `where`
    // ("partition 1 of 'x.img'"). Reads only.
    static std::variant<std::unique_ptr<TFatFileSystem>, std::string>
    Open(TDisk& disk, std::uint64_t offset, std::string where);

    TFatType Type() const { return geometry_.Type; }
    std::uint64_t Length() const { return volumeBytes_; }
    std::uint32_t ClusterBytes() const { return clusterBytes_; }

    // The file of the root with this 8.3 name (any letter case): Missing,
    // Failed with the reason, or Read whole.
    TFileRead Read(std::string_view name) const;
    // Its attribute byte; no_such_file_or_directory when it is missing.
    std::variant<std::uint32_t, std::error_code> ReadAttributes(std::string_view name) const;
    // Sets the read-only, hidden, system and archive bits as given and keeps
    // the others, in one write of the sector that holds the entry.
    std::error_code WriteAttributes(std::string_view name, std::uint32_t attributes, TFlush flush);

    // Replaces the file, or makes it, with the pieces' bytes one after the
    // other. Afterwards the name holds the old file or the new one, however
    // the save was cut; at worst clusters are left lost. A new file takes a
    // free slot of the root (FAT32's root grows by a cluster when full).
    // ENOSPC, with nothing written, when the new bytes do not fit beside
    // the old ones or a FAT12/16 root has no free slot.
    std::error_code Replace(std::string_view name, std::span<const std::string_view> pieces,
                            TFlush flush);
    // Removes the file: its entry and its long-name entries marked deleted,
    // then its clusters freed.
    std::error_code Remove(std::string_view name, TFlush flush);
    // Gives the file another short name; its long name goes, as it named
    // the file by the old one. file_exists when `to` is taken.
    std::error_code Rename(std::string_view from, std::string_view to, TFlush flush);

    // The short names of the root's files and folders, in upper case.
    std::variant<std::vector<std::string>, std::error_code> RootNames() const;

    // The label of the root's volume-label entry, as DOS and Windows show
    // it, without its trailing spaces; empty when the root has none.
    std::variant<std::string, std::error_code> RootLabel() const;

    // Whether the root holds the file, or the complete new one that an older
    // kind of save left waiting to take its name ("~" + name).
    bool HoldsOrAwaits(std::string_view name) const;

    // Checks the whole volume (every directory of the tree, every chain, the
    // FAT copies); reads only. `damage` says what is damaged, or stays empty
    // when the volume may be written. No write is made to a volume that has
    // not passed this check: the first write runs it when nobody has.
    std::error_code Check(std::string& damage);
    // What the last check found damaged; empty when it passed.
    const std::string& Damage() const { return damage_; }

    // The start of every change: the whole volume checked, then what killed
    // saves left put right, and only what the check proved is ours: lost
    // chains that a save record or a removed leftover of ours names are
    // freed, FAT copies made equal where they differ as a cut save left
    // them, save records cleared, FSInfo's free count put right. Then the
    // leftovers in the root: files named like the store's temporary files
    // are removed, and for each of `names`, a waiting file "~NAME" (left by
    // the older saves that copied in a file and then swapped names) takes
    // the name when NAME is missing, or is removed when NAME is there.
    // VolumeNeedsDiskCheck, with nothing written, when the check fails;
    // otherwise every step is tried and the first failure is returned.
    // Flushes only when it wrote: the usual start, with nothing to put right,
    // costs no write at all.
    std::error_code RemoveSaveLeftovers(std::span<const std::string_view> names, TFlush flush);

private:
    friend class TVolumeWalk;

    struct TFsInfoState {
        bool Present = false;
        std::vector<char> Sector;
        TFsInfo Info;
    };
    // The slots of the root a change wrote, as they were, so that a save
    // that fails can put every byte back.
    struct TSlotUndo {
        std::vector<std::pair<std::size_t, std::vector<char>>> Slots; // in the order changed
    };

    TFatFileSystem(TDisk& disk, std::uint64_t offset, const TFatGeometry& geometry);

    std::uint64_t ClusterOffset(std::uint32_t cluster) const; // in the volume
    std::error_code ReadVolume(std::uint64_t offset, std::span<char> bytes) const;
    std::error_code WriteVolume(std::uint64_t offset, std::span<const char> bytes);
    std::error_code Flush(TFlush flush);
    // Every write sent to the disk so far, the table's and the volume's.
    std::uint64_t Writes() const { return volumeWrites_ + table_.Writes(); }

    std::error_code CheckWholeVolume(TVolumeCheck& check) const;
    // The check run when this volume has not passed one yet.
    std::error_code EnsureChecked();

    std::error_code ReadRoot(TRootDirectory& root) const;
    // The root, read afresh from the disk, and its live entry of this name,
    // when there is one.
    std::error_code FindEntry(std::string_view name, TRootDirectory& root,
                              std::optional<TRootEntry>& found) const;
    // The same, and no_such_file_or_directory when there is none.
    std::error_code FindFile(std::string_view name, TRootDirectory& root,
                             std::optional<TRootEntry>& found) const;
    // The clusters of a file's chain, enough for its size; a chain that
    // goes on past its size keeps its further clusters.
    std::error_code FileChain(const TDirectoryEntry& entry,
                              std::vector<std::uint32_t>& chain) const;
    // The chain from `first` to its end mark, at most `limit` clusters:
    // ChainLoops or ChainTooLong past that.
    std::error_code ChainToEnd(std::uint32_t first, std::uint64_t limit,
                               std::vector<std::uint32_t>& chain) const;
    // The whole chain of an entry, to its end mark: what freeing it frees.
    std::error_code WholeChain(const TDirectoryEntry& entry,
                               std::vector<std::uint32_t>& chain) const;
    // Puts 32 bytes into a slot of the root and writes its sector; where the
    // slot was the end mark, the slot after it (and after any deleted ones)
    // is made the end mark first, so that nothing stale past the mark is
    // ever seen. What it changed goes into `undo`.
    std::error_code PlaceInSlot(TRootDirectory& root, std::size_t slot, std::span<const char> bytes,
                                TSlotUndo& undo);
    // Writes back what `undo` kept, the lowest slot first.
    std::error_code UndoSlots(TRootDirectory& root, const TSlotUndo& undo);
    std::error_code WriteEntrySectors(const TRootDirectory& root,
                                      const std::vector<std::size_t>& slots);
    std::error_code ReadFsInfo(TFsInfoState& state) const;
    // Whether FSInfo holds a free count to believe and to keep up to date.
    bool CountKnown(const TFsInfoState& state) const;
    std::error_code WriteFsInfo(TFsInfoState& state, std::uint32_t freeCount,
                                std::uint32_t nextFree);
    // Frees chains from their ends inwards, so that a cut leaves each of them
    // a part that its first cluster still reaches; entries that lie in one
    // sector of the FAT go in one write.
    std::error_code FreeChains(const std::vector<std::vector<std::uint32_t>>& chains);
    // Removes entries of the root at once: their slots marked deleted (the
    // deleted entries still name their chains, which marks them ours should
    // a cut leave them lost), then their chains freed.
    std::error_code RemoveEntries(TRootDirectory& root, const std::vector<TRootEntry>& entries,
                                  TFlush flush);
    // A free cluster whose FAT entry lies in the one sector that holds
    // `neighbour`'s, when there is one; `sameSector` says whether it was found.
    std::error_code FreeInSameSector(std::uint32_t neighbour, std::uint32_t& found,
                                     bool& sameSector) const;
    std::error_code WriteData(const std::vector<std::uint32_t>& clusters,
                              std::span<const std::string_view> pieces);
    // The repairs of a start, after a check that found no damage.
    std::error_code Repair(const TVolumeCheck& check, std::span<const std::string_view> names);

    TDisk& disk_;
    std::uint64_t offset_;
    TFatGeometry geometry_;
    TFatTable table_;
    std::uint64_t volumeBytes_ = 0;
    std::uint32_t clusterBytes_ = 0;
    std::uint64_t firstDataSector_ = 0;
    std::uint64_t rootRegionSector_ = 0; // FAT12/16's fixed root
    std::uint32_t rootRegionSectors_ = 0;
    std::uint32_t rootEntryCount_ = 0;
    std::uint32_t rootCluster_ = 0;  // FAT32's
    std::uint32_t fsInfoSector_ = 0; // 0 when there is none
    std::uint64_t volumeWrites_ = 0;
    bool checked_ = false; // a check has passed
    std::string damage_;   // what the last check found
    // The check that Check made, for the start that follows it at once;
    // dropped by the first write or the first start.
    std::optional<TVolumeCheck> freshCheck_;
    std::uint64_t writesAtCheck_ = 0;
};

} // namespace quorbin
