// The disk of a VMDK: the descriptor, every extent's header, directory and
// tables checked at the open, so that no read or write later goes where the
// files do not say it may; grains found through the tables and added at
// the end of their extent in an order that a cut never breaks.
#include "vmdk_disk.h"

#include "file_disk.h"
#include "inflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <tuple>

namespace quorbin {

namespace {

// QEMU and VMware write grains of 128 sectors (64 KB). QEMU opens grains of
// any size up to 2097152 sectors (1 GB), powers of two or not; no tool
// makes such images, and a write into an unallocated grain copies the whole
// grain: here a grain is a power of two of at most 1 MB.
constexpr std::uint64_t kMaxGrainSectors = 2048;
// The largest grain QEMU opens, in sectors (1 GB).
constexpr std::uint64_t kQemuMaxGrainSectors = std::uint64_t{1} << 21;
// Table entries of one extent held in memory: a sparse extent of 2 TB in
// grains of 64 KB.
constexpr std::uint64_t kMaxGrainEntries = std::uint64_t{32} * 1024 * 1024;
// One table as it lies in the file: 512 entries of 4 bytes are 2048 bytes, so kTableSectors is 4
// and tables are read, added and copied in whole sectors.
constexpr std::uint64_t kTableBytes = std::uint64_t{kVmdkEntriesPerTable} * kVmdkEntrySize;
constexpr std::uint64_t kTableSectors = kTableBytes / kVmdkSectorBytes;
// A text-mode copy that puts a carriage return before a line feed, or drops one, changes this run,
// so a header that no longer matches it tells of such a copy.
constexpr std::array<char, 4> kNewlineTest{'\n', ' ', '\r', '\n'};
// The most a zlib stream of one grain may take: data that does not shrink
// grows by a few bytes per block of 64 KB; twice the grain is damage.
constexpr std::uint64_t kMaxCompressedGrain(std::uint64_t grainBytes) {
    // For a grain of 64 KB this is 2 * 65536 + 512 = 131584 bytes. Decompress compares a marker's
    // size with it before it makes a buffer of that size.
    return 2 * grainBytes + kVmdkSectorBytes;
}

// Compared letter for letter, case included. The type only admits the image: how an extent is read
// follows from its own line and header.
constexpr std::array<std::string_view, 6> kCreateTypes{"monolithicSparse", "twoGbMaxExtentSparse",
                                                       "monolithicFlat",   "twoGbMaxExtentFlat",
                                                       "streamOptimized",  "vmfs"};
// The createTypes of ESXi's sparse disks, which QEMU opens and this program
// does not read.
constexpr std::array<std::string_view, 2> kQemuCreateTypes{"vmfsSparse", "seSparse"};

// Problem texts start with "it" or "its" so that a caller can put the name of the file, or an
// outer text such as "its extent ... is damaged: ", in front of them.
std::string Unreadable(std::error_code error) {
    return "it cannot be read: " + error.message();
}

// Rounds up: 0 bytes take 0 sectors, 512 take 1 and 513 take 2.
std::uint64_t SectorsFor(std::uint64_t bytes) {
    return (bytes + kVmdkSectorBytes - 1) / kVmdkSectorBytes;
}

std::string Quoted(const std::string& name) {
    return "'" + name + "'";
}

// A run of sectors of a sparse extent that one structure takes.
enum class TPieceKind {
    // The order of these values counts: OverlapProblem sorts pieces of equal start by it, so the
    // earlier kind is named as the one overlapped.
    Header,
    Descriptor,
    Directory,
    RedundantDirectory,
    Table,
    RedundantTable,
    Grain
};
// The run is half open: Start belongs to it, End does not. A header is 0 to 1, and a piece that
// starts at 1 only touches it.
struct TPiece {
    std::uint64_t Start = 0; // sectors
    std::uint64_t End = 0;
    TPieceKind Kind = TPieceKind::Header;
    std::uint64_t Index = 0; // of a table or grain
};

// The index is shown for tables and grains only; the other kinds occur once in an extent.
std::string PieceName(const TPiece& piece) {
    switch (piece.Kind) {
    case TPieceKind::Header:
        return "header";
    case TPieceKind::Descriptor:
        return "descriptor";
    case TPieceKind::Directory:
        return "grain directory";
    case TPieceKind::RedundantDirectory:
        return "redundant grain directory";
    case TPieceKind::Table:
        return "grain table " + std::to_string(piece.Index);
    case TPieceKind::RedundantTable:
        return "redundant grain table " + std::to_string(piece.Index);
    case TPieceKind::Grain:
        return "grain " + std::to_string(piece.Index);
    }
    // Reached only with a value outside the enum, as the switch has a case for each kind.
    return "structure";
}

// Two pieces that share a sector, or nothing.
std::optional<std::string> OverlapProblem(std::vector<TPiece> pieces) {
    // The vector is a copy, so sorting it leaves the caller's list as it was; OpenSparse goes on
    // adding to that list after its first check.
    std::sort(pieces.begin(), pieces.end(), [](const TPiece& a, const TPiece& b) {
        return std::tie(a.Start, a.Kind, a.Index) < std::tie(b.Start, b.Kind, b.Index);
    });
    // After the sort it is enough to compare each piece with the one reaching furthest so far.
    // With 0 to 1, 1 to 21 and 20 to 24, the third starts below 21 and is reported against the
    // second.
    for (std::size_t i = 1, widest = 0; i < pieces.size(); ++i) {
        if (pieces[i].Start < pieces[widest].End)
            return "its " + PieceName(pieces[i]) + " overlaps its " + PieceName(pieces[widest]);
        // A piece of no sectors, such as the directory of an extent of capacity 0, ends where it
        // starts and so does not take the place of one that reaches as far.
        if (pieces[i].End > pieces[widest].End)
            widest = i;
    }
    return std::nullopt;
}

// What is wrong with the header by itself, or what it uses that this
// program lacks but QEMU opens (grains larger than this program's, up to
// QEMU's bound, or more of them than it holds), or nothing. Damage found
// anywhere in the header comes before a lacked feature.
struct THeaderProblem {
    std::string Text;
    bool Lacked = false;
};
// Damage returns at once, while a lacked feature is only kept in `lacked` and returned at the end,
// after the remaining checks. OpenSparse refuses both kinds; VmdkLackedFeature tells them apart by
// Lacked.
std::optional<THeaderProblem> HeaderProblem(const TVmdkHeader& header) {
    const auto damage = [](std::string text) {
        return std::optional<THeaderProblem>(THeaderProblem{std::move(text), false});
    };
    if (header.Magic != kVmdkMagic)
        return damage("its sparse extent header does not start with KDMV");
    if (header.Version < 1 || header.Version > 3)
        return damage("its sparse extent version " + std::to_string(header.Version) +
                      " is not 1, 2 or 3");
    // An unknown required flag may change what the tables or grains mean, so the extent is refused
    // rather than read by the wrong rules.
    if ((header.Flags & kVmdkUnknownRequiredFlags) != 0) {
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%X", header.Flags & kVmdkUnknownRequiredFlags);
        return damage(std::string("its header sets flags ") + flags +
                      " of features this program does not know");
    }
    // The bytes mean something only when the flag says so; without it they are not looked at.
    if ((header.Flags & kVmdkValidNewlineTest) != 0 && header.NewlineTest != kNewlineTest)
        return damage("its header's line-end test bytes were changed, as by a transfer in text "
                      "mode");
    const bool compressed = (header.Flags & kVmdkCompressedGrains) != 0;
    // Refuses both mismatches: the flag without an algorithm, and an algorithm without the flag.
    if (compressed != (header.CompressAlgorithm != kVmdkNoCompression))
        return damage("its header's compression flag and algorithm disagree");
    if (compressed && header.CompressAlgorithm != kVmdkDeflate)
        return damage("its grains are compressed by algorithm " +
                      std::to_string(header.CompressAlgorithm) + ", not by deflate");
    // The length of a compressed grain stands only in the marker in front of it; without markers
    // Decompress could not know how much to read.
    if (compressed && (header.Flags & kVmdkHasMarkers) == 0)
        return damage("its grains are compressed without markers");
    std::optional<THeaderProblem> lacked;
    const std::uint64_t grain = header.GrainSize;
    // A power of two shares no bit with the number below it: 128 & 127 is 0, while 96 & 95 is 64.
    // Zero would pass that test and is ruled out first.
    const bool powerOfTwo = grain != 0 && (grain & (grain - 1)) == 0;
    if (!powerOfTwo || grain > kMaxGrainSectors) {
        const std::string text = "its grain size of " + std::to_string(grain) +
                                 " sectors is not a power of two from 1 to " +
                                 std::to_string(kMaxGrainSectors);
        // A grain of 4096 sectors goes on as a lacked feature; 96 or 4194304 sectors are damage.
        // Zero also ends here, which the division by `grain` further down relies on.
        if (!powerOfTwo || grain > kQemuMaxGrainSectors)
            return damage(text);
        lacked = THeaderProblem{text, true};
    }
    // The code that finds a grain's table and slot uses the constant, not the header's field, so
    // another count would send it to wrong entries.
    if (header.EntriesPerTable != kVmdkEntriesPerTable)
        return damage("its grain tables have " + std::to_string(header.EntriesPerTable) +
                      " entries, not " + std::to_string(kVmdkEntriesPerTable));
    // Keeps two later sums inside 64 bits: the capacity in bytes, and the capacity plus a grain
    // when the number of grains is rounded up.
    if (header.Capacity > ~std::uint64_t{0} / kVmdkSectorBytes - grain)
        return damage("its capacity of " + std::to_string(header.Capacity) +
                      " sectors is too large");
    // Rounded up, since the last grain may be cut by the capacity: 200 sectors in grains of 128
    // are (200 + 127) / 128 = 2 grains.
    const std::uint64_t grains = (header.Capacity + grain - 1) / grain;
    // Bounds the memory the tables will take before anything is allocated for them. A grain size
    // already noted as lacked keeps its own text.
    if (grains > kMaxGrainEntries && !lacked)
        lacked = THeaderProblem{"its capacity of " + std::to_string(header.Capacity) +
                                    " sectors has more grains than this program holds",
                                true};
    return lacked;
}

// Reads the sparse extent's header, directories and tables from `file`
// into `extent`, each checked to lie inside the file and apart from every
// other; `sparseOnly` with the header's capacity the line's. Returns what
// is wrong, or nothing.
std::optional<std::string> OpenSparse(TVmdkDisk::TExtent& extent, std::uint64_t fileSize) {
    TContainerFile& file = *extent.File;
    if (fileSize < kVmdkHeaderSize)
        return std::string("it is too short for a sparse extent header");
    std::array<char, kVmdkHeaderSize> bytes{};
    if (std::error_code error = file.ReadAt(0, bytes))
        return Unreadable(error);
    TVmdkHeader header = ReadVmdkHeader(bytes);
    if (std::optional<THeaderProblem> problem = HeaderProblem(header))
        return std::move(problem->Text);
    // A stream's directory follows its grains: the footer, in front of the
    // end-of-stream marker, has its place.
    if ((header.Flags & kVmdkCompressedGrains) != 0 &&
        header.DirectoryOffset == kVmdkDirectoryAtEnd) {
        // Header, footer and end-of-stream marker take a sector each, so a shorter file has no
        // room for them, and the subtraction below cannot go under zero.
        if (fileSize < 3 * kVmdkSectorBytes)
            return std::string("it is too short for the footer of a stream");
        // The footer is the last sector but one: in a file of 10240 bytes it starts at 9216.
        if (std::error_code error = file.ReadAt(fileSize - 2 * kVmdkSectorBytes, bytes))
            return Unreadable(error);
        const TVmdkHeader footer = ReadVmdkHeader(bytes);
        if (std::optional<THeaderProblem> problem = HeaderProblem(footer))
            return "its footer is damaged: " + problem->Text;
        // The footer must describe the same disk and must give a real place for the directory; if
        // it too said "at the end", there would be nowhere left to look.
        if (footer.Capacity != header.Capacity || footer.GrainSize != header.GrainSize ||
            footer.DirectoryOffset == kVmdkDirectoryAtEnd)
            return std::string("its footer does not match its header");
        // From here on every field is the footer's, the flags and the descriptor's place included;
        // OpenVmdkDisk later finds the embedded descriptor through this copy.
        header = footer;
    }
    extent.Header = header;
    extent.GrainBytes = header.GrainSize * kVmdkSectorBytes;
    extent.Redundant = (header.Flags & kVmdkRedundantTables) != 0;
    extent.Zeroed = (header.Flags & kVmdkZeroedGrainEntries) != 0;
    extent.Compressed = (header.Flags & kVmdkCompressedGrains) != 0;

    // Each step rounds up. 2 TB in grains of 64 KB are 33554432 grains, 65536 tables and a
    // directory of 262144 bytes, which is 512 sectors.
    const std::uint64_t grains = (header.Capacity + header.GrainSize - 1) / header.GrainSize;
    const std::uint64_t tables = (grains + kVmdkEntriesPerTable - 1) / kVmdkEntriesPerTable;
    const std::uint64_t directorySectors = SectorsFor(tables * kVmdkEntrySize);
    // Rounded down, so a structure that would need a part sector at the end of the file counts as
    // outside it.
    const std::uint64_t fileSectors = fileSize / kVmdkSectorBytes;
    std::vector<TPiece> pieces;
    pieces.push_back({0, 1, TPieceKind::Header, 0});
    // An extent of a split disk may carry no descriptor; either field at zero says so.
    // OpenVmdkDisk refuses that only when the extent itself is the file being opened.
    if (header.DescriptorOffset != 0 && header.DescriptorSize != 0) {
        // Offset and size are compared apart: their sum could wrap around 64 bits and look small.
        if (header.DescriptorOffset > fileSectors ||
            header.DescriptorSize > fileSectors - header.DescriptorOffset)
            return std::string("its descriptor lies outside the file");
        pieces.push_back({header.DescriptorOffset, header.DescriptorOffset + header.DescriptorSize,
                          TPieceKind::Descriptor, 0});
    }
    // A directory's place, checked before it is read.
    const auto place = [&](std::uint64_t at, TPieceKind kind) -> std::optional<std::string> {
        // The end is computed before the range check but used only after it; until then the piece
        // serves for its name in the message.
        const TPiece piece{at, at + directorySectors, kind, 0};
        if (at > fileSectors || directorySectors > fileSectors - at)
            return "its " + PieceName(piece) + " of " + std::to_string(tables) +
                   " entries lies outside the file";
        pieces.push_back(piece);
        return std::nullopt;
    };
    // Loads a directory and all its tables into two flat arrays. Entry k of table t lands at t *
    // 512 + k, which is the grain's own number, so later lookups need no second step.
    const auto readTables = [&](std::uint64_t directoryAt, TPieceKind tableKind,
                                std::vector<std::uint32_t>& directory,
                                std::vector<std::uint32_t>& entries) -> std::optional<std::string> {
        std::string raw(tables * kVmdkEntrySize, '\0');
        if (std::error_code error = file.ReadAt(directoryAt * kVmdkSectorBytes, raw))
            return Unreadable(error);
        directory.resize(tables);
        // Unallocated is the starting value, so the 512 grains of a table that does not exist need
        // no further work.
        entries.assign(tables * kVmdkEntriesPerTable, kVmdkGrainUnallocated);
        std::string table(kTableBytes, '\0');
        for (std::uint64_t t = 0; t < tables; ++t) {
            directory[t] = ReadVmdkEntry(std::span<const char, kVmdkEntrySize>(
                raw.data() + t * kVmdkEntrySize, kVmdkEntrySize));
            // A directory entry of zero means that no table was made for these grains yet;
            // AddGrain makes it when one of them is first written.
            if (directory[t] == 0)
                continue;
            // The sum is taken in 64 bits, so an entry near the top of the 32-bit range cannot
            // wrap to a small end and pass the check below.
            const TPiece piece{directory[t], directory[t] + kTableSectors, tableKind, t};
            if (piece.End > fileSectors)
                return "its " + PieceName(piece) + " lies outside the file";
            // Overlaps are looked for only after all tables and grains are known, in one sort over
            // the whole list.
            pieces.push_back(piece);
            if (std::error_code error = file.ReadAt(piece.Start * kVmdkSectorBytes, table))
                return Unreadable(error);
            for (std::uint64_t k = 0; k < kVmdkEntriesPerTable; ++k)
                entries[t * kVmdkEntriesPerTable + k] =
                    ReadVmdkEntry(std::span<const char, kVmdkEntrySize>(
                        table.data() + k * kVmdkEntrySize, kVmdkEntrySize));
        }
        return std::nullopt;
    };
    // The directories' places are checked first and their contents read later, so no offset is
    // used before it is known to lie in the file.
    if (std::optional<std::string> problem = place(header.DirectoryOffset, TPieceKind::Directory))
        return problem;
    if (extent.Redundant)
        if (std::optional<std::string> problem =
                place(header.RedundantDirectoryOffset, TPieceKind::RedundantDirectory))
            return problem;
    // The directories apart from the header and each other before a table
    // is read through them.
    if (std::optional<std::string> problem = OverlapProblem(pieces))
        return problem;
    if (std::optional<std::string> problem =
            readTables(header.DirectoryOffset, TPieceKind::Table, extent.Directory, extent.Grains))
        return problem;
    if (extent.Redundant) {
        if (std::optional<std::string> problem =
                readTables(header.RedundantDirectoryOffset, TPieceKind::RedundantTable,
                           extent.RedundantDirectory, extent.RedundantGrains))
            return problem;
    }
    // The grains the main tables name; the redundant ones are never read
    // through, and are made equal to the main ones before the first write.
    for (std::uint64_t g = 0; g < grains; ++g) {
        // The entries of the redundant tables are loaded too, but only to be compared and
        // corrected; their values are not checked here.
        const std::uint32_t entry = extent.Grains[g];
        // The mark of a zeroed grain counts only when the header's flag is set. Without the flag
        // the same number is a sector like others and goes through the checks below.
        if (entry == kVmdkGrainUnallocated || (entry == kVmdkGrainZeroed && extent.Zeroed))
            continue;
        // A compressed grain's length is its marker's, read with the grain.
        const TPiece piece{entry, entry + (extent.Compressed ? 1 : header.GrainSize),
                           TPieceKind::Grain, g};
        if (piece.End > fileSectors)
            return "its " + PieceName(piece) + " lies outside the file";
        // A compressed grain's end is not known yet, so it cannot be compared with its neighbours;
        // Decompress checks its marker when the grain is read.
        if (!extent.Compressed)
            pieces.push_back(piece);
    }
    // Entries past the capacity's last grain would be grains of no sector.
    for (std::uint64_t g = grains; g < extent.Grains.size(); ++g)
        if (extent.Grains[g] != kVmdkGrainUnallocated)
            extent.Grains[g] = kVmdkGrainUnallocated;
    if (std::optional<std::string> problem = OverlapProblem(pieces))
        return problem;
    // Rounded up, unlike fileSectors: AddGrain appends here, and must not touch bytes of a last
    // part sector. A file of 1000 bytes gives sector 2.
    extent.End = SectorsFor(fileSize);
    return std::nullopt;
}

// Shared by VmdkLackedFeature and OpenVmdkDisk, so that both give the same words for the same
// refusal.
std::string CreateTypeRefusal(const TVmdkDescriptor& descriptor) {
    return "its createType '" + descriptor.CreateType + "' is not one this program reads";
}

} // namespace

// Names a feature only when the header and descriptor can be read and the obstacle is one that
// QEMU handles. In the other cases it returns nothing and leaves the message to OpenVmdkDisk, so
// nothing here means "no lacked feature", not "the image is good".
std::optional<TLackedFeature> VmdkLackedFeature(const TContainerFile& file, TImageAccess) {
    // Writing lacks nothing that reading does not: a streamOptimized VMDK
    // is refused for writing before, QEMU not writing one either.
    std::uint64_t fileSize = 0;
    if (file.Size(fileSize))
        return std::nullopt; // the open tells what is wrong
    std::string text;
    std::uint64_t textAt = 0;
    if (fileSize >= kVmdkHeaderSize) {
        std::array<char, kVmdkHeaderSize> bytes{};
        if (file.ReadAt(0, bytes))
            return std::nullopt; // the open tells what is wrong
        const TVmdkHeader header = ReadVmdkHeader(bytes);
        if (header.Magic == kVmdkMagic) {
            // Any problem ends the search, as a header with one is not followed to its descriptor;
            // only a lacked one is reported.
            if (std::optional<THeaderProblem> problem = HeaderProblem(header))
                return problem->Lacked ? std::optional<TLackedFeature>(
                                             TLackedFeature{std::move(problem->Text), false})
                                       : std::nullopt;
            // Both bounds are checked in sectors, before the multiplication, so the byte values
            // below can neither wrap nor ask for a huge buffer.
            if (header.DescriptorSize > kMaxVmdkDescriptorBytes / kVmdkSectorBytes ||
                header.DescriptorOffset > fileSize / kVmdkSectorBytes)
                return std::nullopt;
            textAt = header.DescriptorOffset * kVmdkSectorBytes;
            // Cut at the end of the file, so that the read stays inside it even when the header
            // claims more room for the descriptor. The offset was checked above, so the difference
            // is not negative.
            text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(
                header.DescriptorSize * kVmdkSectorBytes, fileSize - textAt)));
        }
    }
    if (textAt == 0) {
        if (fileSize > kMaxVmdkDescriptorBytes)
            return std::nullopt;
        text.resize(static_cast<std::size_t>(fileSize));
    }
    if (file.ReadAt(textAt, text))
        return std::nullopt; // the open tells what is wrong
    auto parsed = ParseVmdkDescriptor(text);
    if (!std::holds_alternative<TVmdkDescriptor>(parsed))
        return std::nullopt;
    const TVmdkDescriptor& descriptor = std::get<TVmdkDescriptor>(parsed);
    // Looked up before kCreateTypes, which does not hold these names: the other order would return
    // nothing for them.
    if (std::find(kQemuCreateTypes.begin(), kQemuCreateTypes.end(), descriptor.CreateType) !=
        kQemuCreateTypes.end())
        return TLackedFeature{CreateTypeRefusal(descriptor), false};
    if (std::find(kCreateTypes.begin(), kCreateTypes.end(), descriptor.CreateType) ==
        kCreateTypes.end())
        return std::nullopt;
    // A line the parser could not take in carries its reason in Unread; the first such line is the
    // answer.
    for (const TVmdkExtentLine& line : descriptor.Extents)
        if (!line.Unread.empty())
            return TLackedFeature{line.Unread, false};
    return std::nullopt;
}

// Opens in steps that each rely on the one before: the sparse header if the file has one, the
// descriptor, the extents, their places on the disk, and last the parent. A failure returns its
// text and drops the half-built disk. Nothing is written here, even when the redundant tables are
// found to differ.
std::variant<std::unique_ptr<TDisk>, std::string> OpenVmdkDisk(std::shared_ptr<TContainerFile> file,
                                                               const TVmdkExtentOpener& openExtent,
                                                               const TParentOpener& openParent) {
    std::uint64_t fileSize = 0;
    if (std::error_code error = file->Size(fileSize))
        return Unreadable(error);
    std::unique_ptr<TVmdkDisk> disk(new TVmdkDisk());
    disk->file_ = file;
    // At most four bytes, fewer if the file is shorter; a shorter text cannot equal the magic, so
    // such a file is taken as a plain descriptor.
    std::string first(std::min<std::uint64_t>(fileSize, 4), '\0');
    if (std::error_code error = file->ReadAt(0, first))
        return Unreadable(error);
    const bool embedded = first == "KDMV";
    std::optional<TVmdkDisk::TExtent> own;
    std::string text;
    if (embedded) {
        own.emplace();
        own->File = file;
        if (std::optional<std::string> problem = OpenSparse(*own, fileSize))
            return std::move(*problem);
        const TVmdkHeader& header = own->Header;
        // Such a file holds data but does not say which disk it belongs to, or where in it.
        if (header.DescriptorOffset == 0 || header.DescriptorSize == 0)
            return std::string("it is an extent without a descriptor: open the VMDK that names "
                               "it instead");
        if (header.DescriptorSize > kMaxVmdkDescriptorBytes / kVmdkSectorBytes)
            return "its descriptor's room of " + std::to_string(header.DescriptorSize) +
                   " sectors is larger than " + std::to_string(kMaxVmdkDescriptorBytes) + " bytes";
        // Kept after the open as well: NewCid writes the new CID at this place plus the
        // descriptor's CidAt.
        disk->descriptorAt_ = header.DescriptorOffset * kVmdkSectorBytes;
        text.resize(header.DescriptorSize * kVmdkSectorBytes);
    } else {
        if (fileSize > kMaxVmdkDescriptorBytes)
            return "its descriptor is longer than " + std::to_string(kMaxVmdkDescriptorBytes) +
                   " bytes";
        text.resize(fileSize);
    }
    if (std::error_code error = file->ReadAt(disk->descriptorAt_, text))
        return Unreadable(error);
    auto parsed = ParseVmdkDescriptor(text);
    if (std::string* problem = std::get_if<std::string>(&parsed))
        return std::move(*problem);
    disk->descriptor_ = std::move(std::get<TVmdkDescriptor>(parsed));
    // Refers to the disk's own copy, taken after the move, so it stays valid while the extents and
    // the parent are opened.
    const TVmdkDescriptor& descriptor = disk->descriptor_;
    if (std::find(kCreateTypes.begin(), kCreateTypes.end(), descriptor.CreateType) ==
        kCreateTypes.end())
        return CreateTypeRefusal(descriptor);
    // A line left out would shift all extents behind it to wrong places on the disk, so one unread
    // line refuses the whole image.
    for (const TVmdkExtentLine& line : descriptor.Extents)
        if (!line.Unread.empty())
            return line.Unread;

    if (embedded) {
        const TVmdkExtentLine& line = descriptor.Extents.front();
        if (descriptor.Extents.size() != 1 || line.Type != TVmdkExtentType::Sparse)
            return std::string("its embedded descriptor names other extents than the file "
                               "itself");
        // Extent.Bytes comes from the line and the size of Grains from the header. Were the line
        // larger, a read near the extent's end would index past the tables.
        if (line.Sectors != own->Header.Capacity)
            return "its descriptor gives its extent " + std::to_string(line.Sectors) +
                   " sectors, its header " + std::to_string(own->Header.Capacity);
        // The line is known only now, as the descriptor had to be found through the header first.
        own->Line = line;
        disk->extents_.push_back(std::move(*own));
    } else {
        std::set<std::string> names;
        for (const TVmdkExtentLine& line : descriptor.Extents) {
            TVmdkDisk::TExtent extent;
            extent.Line = line;
            // A zero extent has no file, and its File stays empty; Flush tests for that.
            if (line.Type != TVmdkExtentType::Zero) {
                // Checked before openExtent is called, so that a descriptor cannot name a file
                // outside its folder by a path.
                if (!IsPlainVmdkFileName(line.FileName))
                    return "it names the extent file " + Quoted(line.FileName) +
                           ", which is not a plain file name in its own folder";
                // Two extents over one file would each keep their own tables and their own End,
                // and a grain added by one would be written over by the other.
                if (!names.insert(line.FileName).second)
                    return "it names the extent file " + Quoted(line.FileName) + " twice";
                auto opened = openExtent(line.FileName);
                if (std::string* problem = std::get_if<std::string>(&opened))
                    return std::move(*problem);
                extent.File = std::get<std::shared_ptr<TContainerFile>>(opened);
                std::uint64_t size = 0;
                if (std::error_code error = extent.File->Size(size))
                    return "its extent " + Quoted(line.FileName) +
                           " cannot be read: " + error.message();
                if (line.Type == TVmdkExtentType::Flat) {
                    const std::uint64_t sectors = size / kVmdkSectorBytes;
                    // Compared by subtraction, which cannot wrap. A file of 1048576 bytes has 2048
                    // sectors; from a start at 128 the line may claim at most 1920.
                    if (line.Start > sectors || line.Sectors > sectors - line.Start)
                        return "its flat extent " + Quoted(line.FileName) + " of " +
                               std::to_string(size) + " bytes is shorter than the " +
                               std::to_string(line.Sectors) + " sectors from sector " +
                               std::to_string(line.Start) + " its descriptor gives";
                } else {
                    if (std::optional<std::string> problem = OpenSparse(extent, size))
                        return "its extent " + Quoted(line.FileName) + " is damaged: " + *problem;
                    // The same agreement as for an embedded descriptor: the line sets the extent's
                    // size, the header the number of table entries.
                    if (extent.Header.Capacity != line.Sectors)
                        return "its descriptor gives the extent " + Quoted(line.FileName) + " " +
                               std::to_string(line.Sectors) + " sectors, its header " +
                               std::to_string(extent.Header.Capacity);
                }
            }
            disk->extents_.push_back(std::move(extent));
        }
    }
    std::uint64_t sectors = 0;
    for (TVmdkDisk::TExtent& extent : disk->extents_) {
        // The running sum never passes the limit, so the subtraction stays positive, and the whole
        // disk's size in bytes fits in 64 bits.
        if (extent.Line.Sectors > ~std::uint64_t{0} / kVmdkSectorBytes - sectors)
            return std::string("its extents add up to more sectors than a disk can have");
        // Extents follow each other without gaps, the first at 0; ExtentAt depends on this order.
        extent.DiskStart = sectors * kVmdkSectorBytes;
        extent.Bytes = extent.Line.Sectors * kVmdkSectorBytes;
        sectors += extent.Line.Sectors;
        if (!extent.Redundant)
            continue;
        // The two directories name different places for their tables, so only whether a table
        // exists is compared; the entries themselves are compared below.
        for (std::size_t t = 0; t < extent.Directory.size(); ++t)
            if ((extent.Directory[t] == 0) != (extent.RedundantDirectory[t] == 0))
                disk->redundantApart_ = true;
        // A difference is only noted. It is mended by MatchRedundant at the first write, so an
        // image that is only read stays unchanged.
        if (extent.Grains != extent.RedundantGrains)
            disk->redundantApart_ = true;
    }
    disk->size_ = sectors * kVmdkSectorBytes;

    // The parent supplies the bytes of unallocated grains, so a child is not opened without it.
    if (descriptor.ParentCid != kVmdkNoParentCid) {
        if (!descriptor.ParentFileNameHint || descriptor.ParentFileNameHint->empty())
            return std::string("it has a parent, but does not name its file");
        const std::string& hint = *descriptor.ParentFileNameHint;
        auto opened = openParent(hint);
        if (std::string* problem = std::get_if<std::string>(&opened))
            return "its parent " + Quoted(hint) + " cannot be opened: " + *problem;
        disk->parent_ = std::get<std::shared_ptr<const TDisk>>(opened);
        // The CID check needs the parent as a VMDK; a disk of another format has no CID to
        // compare.
        const auto* parent = dynamic_cast<const TVmdkDisk*>(disk->parent_.get());
        if (parent == nullptr)
            return "its parent " + Quoted(hint) + " is not a VMDK";
        // A child holds only its differences from the parent's content at one moment. NewCid
        // changes the CID at the first write to a disk, which is how a parent written since then
        // shows up here.
        if (parent->Cid() != descriptor.ParentCid)
            return "its parent " + Quoted(hint) + " was changed after it was made (its CID is " +
                   VmdkCidText(parent->Cid(), 8) + ", the child's parentCID " +
                   VmdkCidText(descriptor.ParentCid, 8) + ")";
    }
    return std::unique_ptr<TDisk>(std::move(disk));
}

const TVmdkDisk::TExtent& TVmdkDisk::ExtentAt(std::uint64_t offset) const {
    // Finds the first extent that starts after the offset and steps back one. With starts 0, 1000
    // and 3000, offset 1000 gives the second. Among extents of equal start, where some are empty,
    // the last is taken. The offset must lie inside the disk.
    auto after = std::upper_bound(
        extents_.begin(), extents_.end(), offset,
        [](std::uint64_t at, const TExtent& extent) { return at < extent.DiskStart; });
    return *(after - 1); // the first extent starts at 0
}

std::error_code TVmdkDisk::Read(std::uint64_t offset, std::span<char> bytes) const {
    // Checked once for the whole range; ExtentAt and the lengths below count on it.
    if (!InsideDisk(offset, bytes.size(), Size()))
        return OutsideDisk();
    while (!bytes.empty()) {
        const TExtent& extent = ExtentAt(offset);
        const std::uint64_t within = offset - extent.DiskStart;
        // Cut at the end of the extent. A read of 100 bytes that starts 40 before the end takes 40
        // here and the other 60 from the next extent.
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), extent.Bytes - within));
        // On an error the parts already read stay in the caller's buffer; only the error tells
        // that the rest is missing.
        if (std::error_code error = ReadExtent(extent, within, bytes.first(length)))
            return error;
        bytes = bytes.subspan(length);
        offset += length;
    }
    return {};
}

std::error_code TVmdkDisk::ReadExtent(const TExtent& extent, std::uint64_t within,
                                      std::span<char> bytes) const {
    // Asked before the type, so that an extent without access is refused even where its content
    // would be plain zeros.
    if (extent.Line.Access == TVmdkExtentAccess::NoAccess)
        return std::make_error_code(std::errc::permission_denied);
    switch (extent.Line.Type) {
    case TVmdkExtentType::Zero:
        std::fill(bytes.begin(), bytes.end(), '\0');
        return {};
    case TVmdkExtentType::Flat:
        // A flat extent may begin inside its file, so the line's start sector is added to each
        // offset.
        return extent.File->ReadAt(extent.Line.Start * kVmdkSectorBytes + within, bytes);
    case TVmdkExtentType::Sparse:
        break;
    }
    // Sparse data is found grain by grain, as neighbours on the disk may lie anywhere in the file.
    // Each part stays within one grain.
    return ForEachUnitPiece(within, bytes, extent.GrainBytes,
                            [&](std::uint64_t grain, std::uint64_t in, std::span<char> part) {
                                return ReadGrain(extent, grain, in, part);
                            });
}

// Unallocated and zeroed are different answers: the first lets the parent show through, the second
// hides the parent's bytes behind zeros.
std::error_code TVmdkDisk::ReadGrain(const TExtent& extent, std::uint64_t grain,
                                     std::uint64_t within, std::span<char> bytes) const {
    const std::uint32_t entry = extent.Grains[grain];
    // The parent is addressed by the offset on the whole disk, not in the extent, since its own
    // extents may be divided in another way.
    if (entry == kVmdkGrainUnallocated)
        return ReadParent(extent.DiskStart + grain * extent.GrainBytes + within, bytes);
    if (entry == kVmdkGrainZeroed && extent.Zeroed) {
        std::fill(bytes.begin(), bytes.end(), '\0');
        return {};
    }
    if (extent.Compressed) {
        if (std::error_code error = Decompress(extent, grain, entry))
            return error;
        std::memcpy(bytes.data(), cachedGrain_.data() + within, bytes.size());
        return {};
    }
    // Widened before the product: sector 8388608 is byte 4294967296, which no longer fits in 32
    // bits.
    return extent.File->ReadAt(std::uint64_t{entry} * kVmdkSectorBytes + within, bytes);
}

std::error_code TVmdkDisk::Decompress(const TExtent& extent, std::uint64_t grain,
                                      std::uint32_t entry) const {
    // One grain is kept unpacked, so small reads in a row within it inflate it once. The key holds
    // the extent's address, so extents_ must not be moved while the cache is in use.
    if (cachedExtent_ == &extent && cachedIndex_ == grain)
        return {};
    // The buffer is about to be overwritten, so the old key goes first; an error on the way then
    // leaves an empty cache, not one with a wrong grain under a valid key.
    cachedExtent_ = nullptr;
    // The marker: the grain's first sector in the extent and the length of
    // the zlib stream behind it, both checked against the table and the
    // file before the stream is read.
    std::array<char, kVmdkMarkerSize + 4> raw{};
    const std::uint64_t at = std::uint64_t{entry} * kVmdkSectorBytes;
    if (std::error_code error = extent.File->ReadAt(at, raw))
        return error;
    const TVmdkMarker marker = ReadVmdkMarker(raw);
    std::uint64_t fileSize = 0;
    if (std::error_code error = extent.File->Size(fileSize))
        return error;
    const std::uint64_t dataAt = at + kVmdkMarkerSize;
    // The marker must name this very grain by its first sector, so a table entry that points to
    // another grain's stream is caught. The size is bounded before the buffer for it is made.
    if (marker.Value != grain * extent.Header.GrainSize || marker.Size == 0 ||
        marker.Size > kMaxCompressedGrain(extent.GrainBytes) || dataAt > fileSize ||
        marker.Size > fileSize - dataAt)
        return std::make_error_code(std::errc::illegal_byte_sequence);
    std::string compressed(marker.Size, '\0');
    if (std::error_code error = extent.File->ReadAt(dataAt, compressed))
        return error;
    // The last grain of an extent that ends part way into it holds the
    // extent's last sectors only (QEMU's), or a whole grain (others').
    cachedGrain_.assign(extent.GrainBytes, '\0');
    // With a capacity of 200 sectors and grains of 128, grain 1 has 102400 - 65536 = 36864 bytes
    // in the extent; a full grain gives GrainBytes.
    const std::uint64_t inExtent = std::min(
        extent.GrainBytes, extent.Header.Capacity * kVmdkSectorBytes - grain * extent.GrainBytes);
    const std::span<char> whole(cachedGrain_);
    // Inflate's result is true on failure. The short length is tried first, then the whole grain;
    // when both lengths are the same, the first failure is final.
    if (Inflate(compressed, whole.first(inExtent), TDeflateWrapper::Zlib) &&
        (inExtent == extent.GrainBytes || Inflate(compressed, whole, TDeflateWrapper::Zlib)))
        return std::make_error_code(std::errc::illegal_byte_sequence);
    // The key is set only now, when the buffer holds the whole grain.
    cachedExtent_ = &extent;
    cachedIndex_ = grain;
    return {};
}

std::error_code TVmdkDisk::ReadParent(std::uint64_t offset, std::span<char> bytes) const {
    // A child may be larger than its parent. With a parent of 1048576 bytes, a read of 65536 at
    // 1015808 takes 32768 bytes from it and fills the rest with zeros. Without a parent all of it
    // is zeros.
    const std::uint64_t inside =
        parent_ && offset < parent_->Size()
            ? std::min<std::uint64_t>(bytes.size(), parent_->Size() - offset)
            : 0;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(inside), bytes.end(), '\0');
    if (inside == 0)
        return {};
    // The parent's own Read goes on in the same way, so a chain of parents is followed to the disk
    // that holds the grain.
    return parent_->Read(offset, bytes.first(static_cast<std::size_t>(inside)));
}

// The order matters: all extents are asked first, then the CID is changed, then the redundant
// tables are matched, and only then is data written. An error during the data leaves the parts
// before it written.
std::error_code TVmdkDisk::Write(std::uint64_t offset, std::span<const char> bytes) {
    if (!InsideDisk(offset, bytes.size(), Size()))
        return OutsideDisk();
    if (bytes.empty())
        return {};
    // An extent that takes no write (read-only, compressed, zeros) refuses
    // the write before anything, the CID included, is written.
    for (std::uint64_t at = offset; at < offset + bytes.size();) {
        const TExtent& extent = ExtentAt(at);
        if (!Writable(extent))
            return std::make_error_code(std::errc::read_only_file_system);
        // Goes on at the next extent. ExtentAt does not return an empty extent for an offset
        // inside the disk, so each turn moves forward.
        at = extent.DiskStart + extent.Bytes;
    }
    // Done once for each opened disk, before its first data: were the data first, a cut between
    // the two would leave a changed disk under the CID its children still accept.
    if (!cidWritten_)
        if (std::error_code error = NewCid())
            return error;
    // AddGrain expects both copies to agree before it adds to them. If matching fails, the flag
    // stays set and the next write tries again.
    if (redundantApart_) {
        for (TExtent& extent : extents_)
            if (extent.Redundant)
                if (std::error_code error = MatchRedundant(extent))
                    return error;
        redundantApart_ = false;
    }
    while (!bytes.empty()) {
        // The constness comes only from ExtentAt; this method is not const and the extents are its
        // own, so they may be changed.
        TExtent& extent = const_cast<TExtent&>(ExtentAt(offset));
        const std::uint64_t within = offset - extent.DiskStart;
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), extent.Bytes - within));
        if (std::error_code error = WriteExtent(extent, within, bytes.first(length)))
            return error;
        bytes = bytes.subspan(length);
        offset += length;
    }
    return {};
}

// A compressed grain cannot be overwritten in place, as its new stream could have another length,
// and a zero extent has no file to write to.
bool TVmdkDisk::Writable(const TExtent& extent) {
    return extent.Line.Access == TVmdkExtentAccess::ReadWrite && !extent.Compressed &&
           extent.Line.Type != TVmdkExtentType::Zero;
}

// Does not ask whether the extent may be written; Write has done so for each extent in the range.
std::error_code TVmdkDisk::WriteExtent(TExtent& extent, std::uint64_t within,
                                       std::span<const char> bytes) {
    if (extent.Line.Type == TVmdkExtentType::Flat)
        return extent.File->WriteAt(extent.Line.Start * kVmdkSectorBytes + within, bytes);
    return ForEachUnitPiece(
        within, bytes, extent.GrainBytes,
        [&](std::uint64_t grain, std::uint64_t in, std::span<const char> part) {
            // The same rule as in ReadGrain: a zeroed grain has no sectors of its own, so a write
            // to it needs a new grain as well.
            const std::uint32_t entry = extent.Grains[grain];
            const bool allocated =
                entry != kVmdkGrainUnallocated && !(entry == kVmdkGrainZeroed && extent.Zeroed);
            // An existing grain is overwritten where it lies, with no change to the tables and no
            // flush; its bytes reach the medium with a later Flush.
            return allocated
                       ? extent.File->WriteAt(std::uint64_t{entry} * kVmdkSectorBytes + in, part)
                       : AddGrain(extent, grain, in, part);
        });
}

std::error_code TVmdkDisk::AddGrain(TExtent& extent, std::uint64_t grain, std::uint64_t within,
                                    std::span<const char> bytes) {
    // Grain 600 belongs to table 600 / 512 = 1, slot 88.
    const std::uint64_t table = grain / kVmdkEntriesPerTable;
    const std::uint64_t slot = grain % kVmdkEntriesPerTable;
    const bool newTable = extent.Directory[table] == 0;
    const std::uint64_t at = extent.End;
    // Grain, main table and redundant table are laid out in a row. With End at 1000, grains of 128
    // sectors and both tables new, they start at 1000, 1128 and 1132, and the new end is 1136.
    const std::uint64_t tableAt = at + extent.Header.GrainSize;
    const std::uint64_t redundantTableAt = tableAt + kTableSectors;
    const std::uint64_t end = tableAt + (newTable ? kTableSectors * (extent.Redundant ? 2 : 1) : 0);
    // Entries are 32-bit sector numbers.
    if (end > 0xFFFFFFFFu)
        return std::make_error_code(std::errc::file_too_large);

    // 1. The whole grain, and the new tables, behind everything the extent
    // holds: nothing points there yet. What is not written now is what the
    // grain read as before: zeros, or the parent's bytes.
    std::string whole(extent.GrainBytes, '\0');
    // Only an unallocated grain takes the parent's bytes. One marked as zeroed keeps the zeros the
    // buffer starts with; filling it from the parent would bring back data that the mark hides.
    if (extent.Grains[grain] == kVmdkGrainUnallocated)
        if (std::error_code error = ReadParent(extent.DiskStart + grain * extent.GrainBytes, whole))
            return error;
    // The new bytes go over the old content, so the rest of the grain reads as before once it is
    // allocated.
    std::memcpy(whole.data() + within, bytes.data(), bytes.size());
    if (newTable) {
        // A new table has one entry, for this grain; the others stay zero and so unallocated. Both
        // copies get the same bytes, as both point to the one grain.
        std::string tableBytes(kTableBytes, '\0');
        const auto entry = WriteVmdkEntry(static_cast<std::uint32_t>(at));
        std::memcpy(tableBytes.data() + slot * kVmdkEntrySize, entry.data(), entry.size());
        whole += tableBytes;
        if (extent.Redundant)
            whole += tableBytes;
    }
    if (std::error_code error = extent.File->WriteAt(at * kVmdkSectorBytes, whole))
        return error;
    // 2. All of it reaches the medium before an entry points to it.
    if (std::error_code error = extent.File->Flush())
        return error;

    // 3. The entry, main copy first: the moment the grain becomes part of
    // the disk. Each copy is in the file from its write on, flushed or not:
    // so is it here.
    const std::uint64_t mainAt =
        newTable
            ? extent.Header.DirectoryOffset * kVmdkSectorBytes + table * kVmdkEntrySize
            : std::uint64_t{extent.Directory[table]} * kVmdkSectorBytes + slot * kVmdkEntrySize;
    // With a new table the grain's entry is already in it, so the directory's entry is the only
    // one left to write, and it brings in table and grain together.
    const std::uint64_t mainValue = newTable ? tableAt : at;
    if (std::error_code error =
            extent.File->WriteAt(mainAt, WriteVmdkEntry(static_cast<std::uint32_t>(mainValue))))
        return error;
    if (newTable)
        extent.Directory[table] = static_cast<std::uint32_t>(tableAt);
    extent.Grains[grain] = static_cast<std::uint32_t>(at);
    extent.End = end;
    if (extent.Redundant) {
        // Until the redundant copy is written, the two are apart.
        redundantApart_ = true;
        // The redundant directory points to its own copy of the table, not to the main one, but
        // the entries in both copies name the same grain.
        if (newTable) {
            if (std::error_code error = extent.File->WriteAt(
                    extent.Header.RedundantDirectoryOffset * kVmdkSectorBytes +
                        table * kVmdkEntrySize,
                    WriteVmdkEntry(static_cast<std::uint32_t>(redundantTableAt))))
                return error;
            extent.RedundantDirectory[table] = static_cast<std::uint32_t>(redundantTableAt);
            extent.RedundantGrains[grain] = static_cast<std::uint32_t>(at);
        } else if (extent.RedundantDirectory[table] != 0) {
            if (std::error_code error = extent.File->WriteAt(
                    std::uint64_t{extent.RedundantDirectory[table]} * kVmdkSectorBytes +
                        slot * kVmdkEntrySize,
                    WriteVmdkEntry(static_cast<std::uint32_t>(at))))
                return error;
            extent.RedundantGrains[grain] = static_cast<std::uint32_t>(at);
        }
        // Reached only when no redundant write failed; an error above leaves the flag set, and the
        // next Write calls MatchRedundant.
        redundantApart_ = extent.RedundantDirectory[table] == 0;
    }
    return extent.File->Flush();
}

// Goes table by table and always copies from main to redundant. Memory is updated after each
// successful write, so a call repeated after an error does only what is left. Tables absent from
// both copies need nothing.
std::error_code TVmdkDisk::MatchRedundant(TExtent& extent) {
    for (std::uint64_t t = 0; t < extent.Directory.size(); ++t) {
        const std::uint64_t first = t * kVmdkEntriesPerTable;
        // The window of one table's 512 entries in a flat array; for table 2 it starts at entry
        // 1024.
        const auto entries = [&](std::vector<std::uint32_t>& of) {
            return std::span<std::uint32_t>(of).subspan(first, kVmdkEntriesPerTable);
        };
        const std::uint64_t directoryEntryAt =
            extent.Header.RedundantDirectoryOffset * kVmdkSectorBytes + t * kVmdkEntrySize;
        if (extent.Directory[t] == 0 && extent.RedundantDirectory[t] != 0) {
            // The main copy is the disk: a redundant table it lacks names
            // nothing of it. The table is left behind unreferenced.
            if (std::error_code error = extent.File->WriteAt(directoryEntryAt, WriteVmdkEntry(0)))
                return error;
            extent.RedundantDirectory[t] = 0;
            // std::fill, not std::ranges::fill: the page's libc++ lacks the latter.
            const std::span<std::uint32_t> emptied = entries(extent.RedundantGrains);
            std::fill(emptied.begin(), emptied.end(), kVmdkGrainUnallocated);
        } else if (extent.Directory[t] != 0 && extent.RedundantDirectory[t] == 0) {
            // A copy of the main table behind everything, then its entry.
            const std::uint64_t at = extent.End;
            if (at + kTableSectors > 0xFFFFFFFFu)
                return std::make_error_code(std::errc::file_too_large);
            std::string table(kTableBytes, '\0');
            for (std::uint64_t k = 0; k < kVmdkEntriesPerTable; ++k) {
                // Taken from memory, which holds the main table's entries as they were checked at
                // the open and changed by later writes.
                const auto entry = WriteVmdkEntry(extent.Grains[first + k]);
                std::memcpy(table.data() + k * kVmdkEntrySize, entry.data(), entry.size());
            }
            if (std::error_code error = extent.File->WriteAt(at * kVmdkSectorBytes, table))
                return error;
            // As in AddGrain, the table must be on the medium before the directory names it;
            // otherwise a cut could leave an entry that points to unwritten sectors.
            if (std::error_code error = extent.File->Flush())
                return error;
            if (std::error_code error = extent.File->WriteAt(
                    directoryEntryAt, WriteVmdkEntry(static_cast<std::uint32_t>(at))))
                return error;
            // Moved on at once, as the next missing table, or the grain that follows, is put at
            // End.
            extent.End = at + kTableSectors;
            extent.RedundantDirectory[t] = static_cast<std::uint32_t>(at);
            const std::span<std::uint32_t> copied = entries(extent.Grains);
            std::copy(copied.begin(), copied.end(), entries(extent.RedundantGrains).begin());
        } else if (extent.Directory[t] != 0) {
            // Both tables exist: only the entries that differ are written, each in its place, so
            // no new room is needed.
            for (std::uint64_t k = 0; k < kVmdkEntriesPerTable; ++k) {
                const std::uint32_t entry = extent.Grains[first + k];
                if (extent.RedundantGrains[first + k] == entry)
                    continue;
                if (std::error_code error = extent.File->WriteAt(
                        std::uint64_t{extent.RedundantDirectory[t]} * kVmdkSectorBytes +
                            k * kVmdkEntrySize,
                        WriteVmdkEntry(entry)))
                    return error;
                extent.RedundantGrains[first + k] = entry;
            }
        }
    }
    // One flush covers all corrected entries; the caller clears redundantApart_ only if it
    // succeeds.
    return extent.File->Flush();
}

std::error_code TVmdkDisk::NewCid() {
    // Keeps the number within the digits the descriptor already uses: 4 digits give the mask
    // 0xFFFF. From 8 digits on the full value is used, since shifting a 32-bit number by 32 is
    // undefined.
    const std::uint32_t mask =
        descriptor_.CidDigits >= 8 ? 0xFFFFFFFFu : (1u << (4 * descriptor_.CidDigits)) - 1;
    std::random_device random;
    std::uint32_t cid = descriptor_.Cid;
    // Another value than the old one, and not the mark of no parent.
    while (cid == descriptor_.Cid || cid == kVmdkNoParentCid)
        cid = static_cast<std::uint32_t>(random()) & mask;
    const std::string digits = VmdkCidText(cid, descriptor_.CidDigits);
    // The digits are overwritten in place. Their count must stay the same, or the text behind them
    // would be damaged.
    if (std::error_code error = file_->WriteAt(descriptorAt_ + descriptor_.CidAt, digits))
        return error;
    // Flushed before Write goes on to the data, so that the new CID is on the medium first.
    if (std::error_code error = file_->Flush())
        return error;
    // Memory changes only after the flush. If an error came earlier, cidWritten_ is still false
    // and the next Write picks a CID again.
    descriptor_.Cid = cid;
    cidWritten_ = true;
    return {};
}

// An error does not stop the loop: the remaining files are flushed all the same, and the first
// error is the one returned.
std::error_code TVmdkDisk::Flush() {
    std::error_code first;
    for (TExtent& extent : extents_)
        if (extent.File && extent.File != file_)
            if (std::error_code error = extent.File->Flush(); error && !first)
                first = error;
    if (std::error_code error = file_->Flush(); error && !first)
        first = error;
    return first;
}

} // namespace quorbin
