// The on-disk structures of a FAT volume as named fields: the boot sector's
// parameter block (with the FAT32 extension), the FAT32 free-space sector,
// the 32-byte directory entry and the long-name entry around it. The only
// place that knows byte offsets; everything else works on these fields.
#pragma once

#include "byte_fields.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorbin {

inline constexpr std::size_t kBootSectorBytes = 512;

// The boot sector's fields as stored, before any of them is trusted.
struct TBootParameters {
    std::uint8_t Jump = 0;
    std::uint32_t BytesPerSector = 0;
    std::uint32_t SectorsPerCluster = 0;
    std::uint32_t ReservedSectors = 0;
    std::uint32_t FatCount = 0;
    std::uint32_t RootEntryCount = 0;
    std::uint32_t TotalSectors16 = 0;
    std::uint32_t FatSectors16 = 0;
    std::uint32_t TotalSectors32 = 0;
    // The FAT32 extension, meaningful only where FatSectors16 is 0.
    std::uint32_t FatSectors32 = 0;
    std::uint32_t ExtendedFlags = 0;
    std::uint32_t FileSystemVersion = 0;
    std::uint32_t RootCluster = 0;
    std::uint32_t FsInfoSector = 0;
    bool HasSignature = false; // 0x55 0xAA at the end of the first 512 bytes
};

// From the first kBootSectorBytes bytes of the volume.
TBootParameters ParseBootSector(std::span<const char> sector);

// FAT32 extended flags: the FATs are not mirrored, only the active one is used.
inline constexpr std::uint32_t kFatMirroringDisabled = 0x80;
inline constexpr std::uint32_t kActiveFatMask = 0x0F;

// The FAT32 sector that keeps a hint of the free space.
struct TFsInfo {
    bool Valid = false; // its three signatures are in place
    std::uint32_t FreeCount = 0;
    std::uint32_t NextFree = 0;
};
inline constexpr std::uint32_t kFsInfoUnknown = 0xFFFFFFFF;

TFsInfo ParseFsInfo(std::span<const char> sector);
// Writes the two counts into a sector that holds a valid FSInfo.
void StoreFsInfo(std::span<char> sector, std::uint32_t freeCount, std::uint32_t nextFree);

inline constexpr std::size_t kDirectoryEntryBytes = 32;
// No directory holds more than 65536 entries.
inline constexpr std::uint64_t kMaxDirectoryBytes = 65536 * kDirectoryEntryBytes;
inline constexpr std::size_t kShortNameBytes = 11;
using TShortName = std::array<char, kShortNameBytes>; // "MSDOS   SYS"

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttributeReadOnly = 0x01;
inline constexpr std::uint8_t kAttributeHidden = 0x02;
inline constexpr std::uint8_t kAttributeSystem = 0x04;
inline constexpr std::uint8_t kAttributeVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttributeDirectory = 0x10;
inline constexpr std::uint8_t kAttributeArchive = 0x20;
inline constexpr std::uint8_t kAttributeLongName = 0x0F;
inline constexpr std::uint8_t kAttributeLongNameMask = 0x3F;
// The bits a file's owner may set; the others say what the entry is.
inline constexpr std::uint8_t kFileAttributeBits =
    kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive;

// The first byte of the name: the entry is free, and so is every one after it.
inline constexpr std::uint8_t kEntryEndMarker = 0x00;
inline constexpr std::uint8_t kEntryDeletedMarker = 0xE5;
// A name that really starts with 0xE5 keeps 0x05 in its first byte.
inline constexpr std::uint8_t kEntryKanjiMarker = 0x05;

struct TDirectoryEntry {
    TShortName Name{};
    std::uint8_t Attributes = 0;
    std::uint8_t CaseFlags = 0;
    std::uint8_t CreateTenths = 0;
    std::uint16_t CreateTime = 0;
    std::uint16_t CreateDate = 0;
    std::uint16_t AccessDate = 0;
    std::uint16_t FirstClusterHigh = 0;
    std::uint16_t WriteTime = 0;
    std::uint16_t WriteDate = 0;
    std::uint16_t FirstClusterLow = 0;
    std::uint32_t Size = 0;

    std::uint8_t FirstNameByte() const { return static_cast<std::uint8_t>(Name[0]); }
    bool IsEnd() const { return FirstNameByte() == kEntryEndMarker; }
    bool IsDeleted() const { return FirstNameByte() == kEntryDeletedMarker; }
    bool IsLongName() const { return (Attributes & kAttributeLongNameMask) == kAttributeLongName; }
    bool IsVolumeLabel() const { return !IsLongName() && (Attributes & kAttributeVolumeLabel); }
    bool IsDirectory() const { return !IsLongName() && (Attributes & kAttributeDirectory); }
};

TDirectoryEntry ParseDirectoryEntry(std::span<const char> bytes);
void StoreDirectoryEntry(std::span<char> bytes, const TDirectoryEntry& entry);

// The long-name entry's fields that tie it to its short entry.
inline constexpr std::size_t kLongNameChecksumOffset = 13;
std::uint8_t LongNameChecksumOf(std::span<const char> longNameEntry);
// The checksum a long-name entry carries for the short name it belongs to.
std::uint8_t ShortNameChecksum(const TShortName& name);

// "MSDOS.SYS" as stored ("MSDOS   SYS"), in upper case; empty when the text
// is no DOS 8.3 name.
std::optional<TShortName> ToShortName(std::string_view name);
// "MSDOS.SYS" from the stored form.
std::string ShortNameText(const TShortName& name);

// A note that a save keeps in a free slot of the root while it runs: the
// first cluster of the chain it is making and of the chain it replaces. The
// slot is marked deleted, so every FAT reader passes over it; only the next
// start reads it, to tell the lost clusters a cut save of ours left from
// those of other programs, which it leaves for a disk check.
struct TSaveRecord {
    std::uint32_t NewChain = 0; // 0: none
    std::uint32_t OldChain = 0;
};
std::optional<TSaveRecord> ParseSaveRecord(std::span<const char> slot);
void StoreSaveRecord(std::span<char> slot, const TSaveRecord& record);
// A record's slot once the save is done: deleted, naming no cluster.
void StoreClearedSlot(std::span<char> slot);

// A DOS date and time from a calendar time.
struct TDosTime {
    std::uint16_t Date = 0;
    std::uint16_t Time = 0;
    std::uint8_t Tenths = 0; // tenths of a second past Time, 0-199
};
TDosTime DosLocalTimeNow();

} // namespace quorbin
