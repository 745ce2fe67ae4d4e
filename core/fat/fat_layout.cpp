// Byte offsets of the FAT volume's on-disk structures, and nothing else.
#include "fat_layout.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace quorbin {

namespace {

// The boot sector's parameter block.
constexpr std::size_t kJumpOffset = 0;
// Offsets count from the start of the boot sector. Several two-byte fields start at odd offsets
// (11, 17, 19), so they are read one by one with ReadLittle and not by laying a struct over the
// sector.
constexpr std::size_t kBytesPerSectorOffset = 11;
constexpr std::size_t kSectorsPerClusterOffset = 13;
constexpr std::size_t kReservedSectorsOffset = 14;
constexpr std::size_t kFatCountOffset = 16;
constexpr std::size_t kRootEntryCountOffset = 17;
constexpr std::size_t kTotalSectors16Offset = 19;
constexpr std::size_t kFatSectors16Offset = 22;
constexpr std::size_t kTotalSectors32Offset = 32;
// From here on the offsets hold these fields on FAT32 only; on FAT12/16 the same bytes belong to
// other things, so the values mean nothing until the type is known.
constexpr std::size_t kFatSectors32Offset = 36;
constexpr std::size_t kExtendedFlagsOffset = 40;
constexpr std::size_t kFileSystemVersionOffset = 42;
constexpr std::size_t kRootClusterOffset = 44;
constexpr std::size_t kFsInfoSectorOffset = 48;

// The FSInfo sector.
constexpr std::size_t kFsInfoLeadSignatureOffset = 0;
constexpr std::uint32_t kFsInfoLeadSignature = 0x41615252;
constexpr std::size_t kFsInfoStructSignatureOffset = 484;
constexpr std::uint32_t kFsInfoStructSignature = 0x61417272;
constexpr std::size_t kFsInfoFreeCountOffset = 488;
constexpr std::size_t kFsInfoNextFreeOffset = 492;
// These four bytes end the 512-byte sector (508 to 511). Stored low byte first, the value below
// puts 55 AA in the last two, where a boot sector has its own mark.
constexpr std::size_t kFsInfoTrailSignatureOffset = 508;
constexpr std::uint32_t kFsInfoTrailSignature = 0xAA550000;

// The directory entry.
constexpr std::size_t kNameOffset = 0;
constexpr std::size_t kAttributesOffset = 11;
constexpr std::size_t kCaseFlagsOffset = 12;
constexpr std::size_t kCreateTenthsOffset = 13;
constexpr std::size_t kCreateTimeOffset = 14;
constexpr std::size_t kCreateDateOffset = 16;
constexpr std::size_t kAccessDateOffset = 18;
constexpr std::size_t kFirstClusterHighOffset = 20;
constexpr std::size_t kWriteTimeOffset = 22;
constexpr std::size_t kWriteDateOffset = 24;
constexpr std::size_t kFirstClusterLowOffset = 26;
constexpr std::size_t kSizeOffset = 28;

// The save record: a deleted entry of its own name, its cluster fields
// holding the new chain and the create time and date the old one.
constexpr std::string_view kSaveRecordName = "\xE5QBSAVE TMP";
constexpr std::size_t kOldChainOffset = kCreateTimeOffset; // 4 bytes, to the create date's end

constexpr std::size_t kBaseNameBytes = 8;
constexpr std::size_t kExtensionBytes = 3;
constexpr int kDosEpochYear = 1980;
// A DOS date keeps the year in seven bits counted from 1980, so the last one is 1980 + 127 = 2107.
constexpr int kDosLastYear = 2107;

constexpr std::uint16_t Narrow16(std::uint32_t value) {
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

// Changes ASCII letters only and ignores the locale: bytes of 128 and over belong to an unknown
// code page and must pass through unchanged.
char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Characters DOS allows in a short name, besides letters and digits; bytes
// of 128 and over are a code page's letters.
bool IsShortNameCharacter(char c) {
    // Neither the space nor the dot is here, so a name with either inside a part is refused.
    // Lower-case letters are refused too, so a name has to go through UpperAscii first.
    constexpr std::string_view kSpecial = "$%'-_@~`!(){}^#&";
    // Plain char may be signed, which would make a code page's letters negative and fail the test
    // against 128.
    const auto byte = static_cast<std::uint8_t>(c);
    return byte >= 128 || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kSpecial.find(c) != std::string_view::npos;
}

} // namespace

// Copies the fields as they stand and judges none of them. The 16-bit and 32-bit forms of the
// sector counts are both kept, and choosing between them is left to the caller. The span must
// reach past every offset read here.
TBootParameters ParseBootSector(std::span<const char> sector) {
    TBootParameters boot;
    boot.Jump = static_cast<std::uint8_t>(sector[kJumpOffset]);
    boot.BytesPerSector = ReadLittle(sector, kBytesPerSectorOffset, 2);
    boot.SectorsPerCluster = ReadLittle(sector, kSectorsPerClusterOffset, 1);
    boot.ReservedSectors = ReadLittle(sector, kReservedSectorsOffset, 2);
    boot.FatCount = ReadLittle(sector, kFatCountOffset, 1);
    boot.RootEntryCount = ReadLittle(sector, kRootEntryCountOffset, 2);
    boot.TotalSectors16 = ReadLittle(sector, kTotalSectors16Offset, 2);
    boot.FatSectors16 = ReadLittle(sector, kFatSectors16Offset, 2);
    boot.TotalSectors32 = ReadLittle(sector, kTotalSectors32Offset, 4);
    boot.FatSectors32 = ReadLittle(sector, kFatSectors32Offset, 4);
    boot.ExtendedFlags = ReadLittle(sector, kExtendedFlagsOffset, 2);
    boot.FileSystemVersion = ReadLittle(sector, kFileSystemVersionOffset, 2);
    boot.RootCluster = ReadLittle(sector, kRootClusterOffset, 4);
    boot.FsInfoSector = ReadLittle(sector, kFsInfoSectorOffset, 2);
    boot.HasSignature = HasBootSignature(sector);
    return boot;
}

TFsInfo ParseFsInfo(std::span<const char> sector) {
    TFsInfo info;
    // All three signatures must match. The two numbers below are filled in either way, so they
    // mean something only when Valid is true.
    info.Valid = ReadLittle(sector, kFsInfoLeadSignatureOffset, 4) == kFsInfoLeadSignature &&
                 ReadLittle(sector, kFsInfoStructSignatureOffset, 4) == kFsInfoStructSignature &&
                 ReadLittle(sector, kFsInfoTrailSignatureOffset, 4) == kFsInfoTrailSignature;
    info.FreeCount = ReadLittle(sector, kFsInfoFreeCountOffset, 4);
    info.NextFree = ReadLittle(sector, kFsInfoNextFreeOffset, 4);
    return info;
}

// Changes these two fields and nothing else, so the sector passed in must already hold the
// signatures and the other bytes, as read from the disk.
void StoreFsInfo(std::span<char> sector, std::uint32_t freeCount, std::uint32_t nextFree) {
    WriteLittle(sector, kFsInfoFreeCountOffset, 4, freeCount);
    WriteLittle(sector, kFsInfoNextFreeOffset, 4, nextFree);
}

// The fields cover all 32 bytes of the slot, so an entry parsed here and stored again by
// StoreDirectoryEntry comes back byte for byte. The name stays in its stored form, with its
// padding and any marker in its first byte.
TDirectoryEntry ParseDirectoryEntry(std::span<const char> bytes) {
    TDirectoryEntry entry;
    for (std::size_t i = 0; i < kShortNameBytes; ++i)
        entry.Name[i] = bytes[kNameOffset + i];
    entry.Attributes = static_cast<std::uint8_t>(ReadLittle(bytes, kAttributesOffset, 1));
    entry.CaseFlags = static_cast<std::uint8_t>(ReadLittle(bytes, kCaseFlagsOffset, 1));
    entry.CreateTenths = static_cast<std::uint8_t>(ReadLittle(bytes, kCreateTenthsOffset, 1));
    entry.CreateTime = Narrow16(ReadLittle(bytes, kCreateTimeOffset, 2));
    entry.CreateDate = Narrow16(ReadLittle(bytes, kCreateDateOffset, 2));
    entry.AccessDate = Narrow16(ReadLittle(bytes, kAccessDateOffset, 2));
    entry.FirstClusterHigh = Narrow16(ReadLittle(bytes, kFirstClusterHighOffset, 2));
    entry.WriteTime = Narrow16(ReadLittle(bytes, kWriteTimeOffset, 2));
    entry.WriteDate = Narrow16(ReadLittle(bytes, kWriteDateOffset, 2));
    entry.FirstClusterLow = Narrow16(ReadLittle(bytes, kFirstClusterLowOffset, 2));
    entry.Size = ReadLittle(bytes, kSizeOffset, 4);
    return entry;
}

// Overwrites the whole slot, so nothing of an earlier entry shows through; a field that should
// survive must already be in the entry.
void StoreDirectoryEntry(std::span<char> bytes, const TDirectoryEntry& entry) {
    for (std::size_t i = 0; i < kShortNameBytes; ++i)
        bytes[kNameOffset + i] = entry.Name[i];
    WriteLittle(bytes, kAttributesOffset, 1, entry.Attributes);
    WriteLittle(bytes, kCaseFlagsOffset, 1, entry.CaseFlags);
    WriteLittle(bytes, kCreateTenthsOffset, 1, entry.CreateTenths);
    WriteLittle(bytes, kCreateTimeOffset, 2, entry.CreateTime);
    WriteLittle(bytes, kCreateDateOffset, 2, entry.CreateDate);
    WriteLittle(bytes, kAccessDateOffset, 2, entry.AccessDate);
    WriteLittle(bytes, kFirstClusterHighOffset, 2, entry.FirstClusterHigh);
    WriteLittle(bytes, kWriteTimeOffset, 2, entry.WriteTime);
    WriteLittle(bytes, kWriteDateOffset, 2, entry.WriteDate);
    WriteLittle(bytes, kFirstClusterLowOffset, 2, entry.FirstClusterLow);
    WriteLittle(bytes, kSizeOffset, 4, entry.Size);
}

std::optional<TSaveRecord> ParseSaveRecord(std::span<const char> slot) {
    // All eleven bytes are compared, the deleted mark included, so live entries and slots wiped by
    // StoreClearedSlot give nothing.
    if (std::string_view(slot.data(), kShortNameBytes) != kSaveRecordName)
        return std::nullopt;
    TSaveRecord record;
    // The chain's number is split over two fields that do not adjoin: high half 0x0001 and low
    // half 0x2345 give 0x00012345. The old chain lies in four adjoining bytes and needs one read.
    record.NewChain = ReadLittle(slot, kFirstClusterHighOffset, 2) << 16 |
                      ReadLittle(slot, kFirstClusterLowOffset, 2);
    record.OldChain = ReadLittle(slot, kOldChainOffset, 4);
    return record;
}

void StoreSaveRecord(std::span<char> slot, const TSaveRecord& record) {
    // Zeroing first leaves the attributes, size and remaining times empty whatever the slot held
    // before; the name and the two chains then go on top.
    std::fill(slot.begin(), slot.begin() + kDirectoryEntryBytes, '\0');
    std::copy(kSaveRecordName.begin(), kSaveRecordName.end(), slot.begin());
    WriteLittle(slot, kFirstClusterHighOffset, 2, record.NewChain >> 16);
    WriteLittle(slot, kFirstClusterLowOffset, 2, record.NewChain & 0xFFFF);
    WriteLittle(slot, kOldChainOffset, 4, record.OldChain);
}

void StoreClearedSlot(std::span<char> slot) {
    std::fill(slot.begin(), slot.begin() + kDirectoryEntryBytes, '\0');
    // The mark must follow the fill: a slot whose first byte is 0 ends the directory, and the
    // entries after it would no longer be seen. With the rest zero, the slot names no chain any
    // more.
    slot[kNameOffset] = static_cast<char>(kEntryDeletedMarker);
}

std::uint8_t LongNameChecksumOf(std::span<const char> longNameEntry) {
    return static_cast<std::uint8_t>(ReadLittle(longNameEntry, kLongNameChecksumOffset, 1));
}

// Rotates the sum right by one bit and adds the next byte, modulo 256. For a name starting "AB",
// the sum is 0x41 after the first byte, then 0x80 + 0x20 + 0x42 = 0xE2. It runs over the stored
// form, padding spaces included, and long-name entries carry the result to show which short name
// they belong to.
std::uint8_t ShortNameChecksum(const TShortName& name) {
    std::uint8_t sum = 0;
    for (char c : name)
        sum = static_cast<std::uint8_t>(((sum & 1) ? 0x80 : 0) + (sum >> 1) +
                                        static_cast<std::uint8_t>(c));
    return sum;
}

// Turns "readme.md" into the stored "README  MD ", or gives nothing when the name has no 8.3 form;
// names are never shortened to fit.
std::optional<TShortName> ToShortName(std::string_view name) {
    // The first dot splits the name. A second one falls into the extension and is refused as a
    // character, as in "a.b.c".
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    // An empty base (".TXT") and a dot with nothing after it ("A.") are refused here, as are parts
    // that are too long.
    if (base.empty() || base.size() > kBaseNameBytes || extension.size() > kExtensionBytes ||
        (dot != std::string_view::npos && extension.empty()))
        return std::nullopt;
    TShortName stored;
    stored.fill(' ');
    for (std::size_t i = 0; i < base.size(); ++i)
        stored[i] = UpperAscii(base[i]);
    for (std::size_t i = 0; i < extension.size(); ++i)
        stored[kBaseNameBytes + i] = UpperAscii(extension[i]);
    for (std::size_t i = 0; i < kShortNameBytes; ++i) {
        // For "AB.C" the padding is bytes 2 to 7 and 9 to 10. Only these may be spaces; a space
        // that came with the name is still checked and refused.
        const bool padding =
            (i >= base.size() && i < kBaseNameBytes) || i >= kBaseNameBytes + extension.size();
        if (!padding && !IsShortNameCharacter(stored[i]))
            return std::nullopt;
    }
    // 0xE5 opening a name is the deleted mark; DOS stores such a name with 0x05.
    if (static_cast<std::uint8_t>(stored[0]) == kEntryDeletedMarker)
        stored[0] = static_cast<char>(kEntryKanjiMarker);
    return stored;
}

// The way back from ToShortName: "README  MD " becomes "README.MD", and an entry without an
// extension gets no dot.
std::string ShortNameText(const TShortName& name) {
    // Only the padding at the end of each part goes: a space inside a part
    // (which no DOS name holds, but a damaged entry may) stays, so that
    // "MSDOS `  SYS" is never taken for MSDOS.SYS, as DOS, which compares all
    // eleven bytes, would not take it.
    auto part = [&](std::size_t from, std::size_t to) {
        while (to > from && name[to - 1] == ' ')
            --to;
        return std::string(name.begin() + static_cast<std::ptrdiff_t>(from),
                           name.begin() + static_cast<std::ptrdiff_t>(to));
    };
    std::string text = part(0, kBaseNameBytes);
    // Undoes the 0x05 that stands for a leading 0xE5. The emptiness test comes first because a
    // blank base leaves no first character.
    if (!text.empty() && static_cast<std::uint8_t>(text[0]) == kEntryKanjiMarker)
        text[0] = static_cast<char>(kEntryDeletedMarker);
    const std::string extension = part(kBaseNameBytes, kShortNameBytes);
    if (!extension.empty())
        text += "." + extension;
    // A damaged or foreign entry may hold lower-case letters; raising them gives one form to
    // compare names in.
    for (char& c : text)
        c = UpperAscii(c);
    return text;
}

TDosTime DosLocalTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    // Zeroed so that the year read below is defined even when the conversion fails.
    std::tm local{};
#ifdef _WIN32
    // The two platforms' functions take their arguments in opposite order and report success
    // differently: zero here, a non-null pointer in the other branch. Both fill the caller's
    // struct, not a shared static one.
    const bool converted = localtime_s(&local, &seconds) == 0;
#else
    const bool converted = localtime_r(&seconds, &local) != nullptr;
#endif
    TDosTime time;
    const int year = local.tm_year + 1900;
    // A clock outside the years a DOS date can hold gives no date (0), as DOS
    // itself leaves it.
    if (!converted || year < kDosEpochYear || year > kDosLastYear)
        return time;
    // Year from 1980 in the top seven bits, month in four, day in five: 15 March 2024 gives 44 <<
    // 9 | 3 << 5 | 15 = 0x586F. tm_mon counts from 0, hence the 1 added.
    time.Date = Narrow16(static_cast<std::uint32_t>(((year - kDosEpochYear) << 9) |
                                                    ((local.tm_mon + 1) << 5) | local.tm_mday));
    // Second 60 would be stored as 30, past the 29 that a DOS time allows.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second
    // Hours, minutes and two-second steps: 13:45:31 gives 13 << 11 | 45 << 5 | 15 = 0x6DAF, which
    // loses the odd second.
    time.Time = Narrow16(
        static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2)));
    // Hundredths of a second, 0 to 199, carrying the odd second that halving dropped: 31.250
    // seconds gives 100 + 25 = 125.
    time.Tenths = static_cast<std::uint8_t>((second % 2) * 100 + milliseconds / 10);
    return time;
}

} // namespace quorbin
