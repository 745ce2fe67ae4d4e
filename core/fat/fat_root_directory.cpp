// The root directory's slots: live entries, their long names, free slots.
#include "fat_root_directory.h"

namespace quorbin {

std::uint64_t TRootDirectory::SlotOffset(std::size_t slot) const {
    const std::uint64_t at = std::uint64_t{slot} * kDirectoryEntryBytes;
    return SegmentOffsets[at / SegmentBytes] + at % SegmentBytes;
}

TDirectoryEntry TRootDirectory::Entry(std::size_t slot) const {
    return ParseDirectoryEntry(
        std::span<const char>(Bytes).subspan(slot * kDirectoryEntryBytes, kDirectoryEntryBytes));
}

void TRootDirectory::Store(std::size_t slot, const TDirectoryEntry& entry) {
    StoreDirectoryEntry(
        std::span<char>(Bytes).subspan(slot * kDirectoryEntryBytes, kDirectoryEntryBytes), entry);
}

void TRootDirectory::MarkDeleted(std::size_t slot) {
    Bytes[slot * kDirectoryEntryBytes] = static_cast<char>(kEntryDeletedMarker);
}

void TRootDirectory::MarkEnd(std::size_t slot) {
    Bytes[slot * kDirectoryEntryBytes] = static_cast<char>(kEntryEndMarker);
}

std::span<const char> TRootDirectory::SectorOf(std::size_t slot, std::uint32_t sectorBytes,
                                               std::uint64_t& volumeOffset) const {
    const std::uint64_t offset = SlotOffset(slot);
    const std::uint64_t within = offset % sectorBytes;
    volumeOffset = offset - within;
    return std::span<const char>(Bytes).subspan(slot * kDirectoryEntryBytes - within, sectorBytes);
}

std::vector<TRootEntry> LiveEntries(const TRootDirectory& root) {
    std::vector<TRootEntry> entries;
    // The long-name entries seen since the last short entry, in order.
    std::vector<std::size_t> longNames;
    for (std::size_t slot = 0; slot < root.SlotCount; ++slot) {
        const TDirectoryEntry entry = root.Entry(slot);
        if (entry.IsEnd())
            break;
        if (entry.IsDeleted()) {
            longNames.clear();
            continue;
        }
        if (entry.IsLongName()) {
            longNames.push_back(slot);
            continue;
        }
        TRootEntry found{slot, entry, {}};
        // Only the run just before the entry that carries its checksum names
        // it; anything before that is an orphan of some other entry.
        const std::uint8_t checksum = ShortNameChecksum(entry.Name);
        for (std::size_t i = longNames.size(); i-- > 0;) {
            const std::size_t at = longNames[i];
            if (at + (longNames.size() - i) != slot ||
                LongNameChecksumOf(std::span<const char>(root.Bytes)
                                       .subspan(at * kDirectoryEntryBytes, kDirectoryEntryBytes)) !=
                    checksum)
                break;
            found.LongNameSlots.insert(found.LongNameSlots.begin(), at);
        }
        longNames.clear();
        entries.push_back(std::move(found));
    }
    return entries;
}

std::vector<std::size_t> FreeSlots(const TRootDirectory& root, std::size_t count) {
    std::vector<std::size_t> slots;
    bool pastEnd = false;
    for (std::size_t slot = 0; slot < root.SlotCount && slots.size() < count; ++slot) {
        const TDirectoryEntry entry = root.Entry(slot);
        pastEnd = pastEnd || entry.IsEnd();
        if (pastEnd || entry.IsDeleted())
            slots.push_back(slot);
    }
    return slots;
}

} // namespace quorbin
