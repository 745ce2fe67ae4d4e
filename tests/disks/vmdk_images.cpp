/*
 * Builds sparse VMDK images as byte strings and reads their grain entries back. Places are counted
 * in 512-byte sectors: small layout helpers turn a TSparseVmdk into positions, and SparseVmdkFile
 * writes header, descriptor and directories there, with no grain data. StreamVmdkFile starts from
 * that file, patches it, appends each grain wrapped by StoredZlib, and fills the tables last,
 * because a grain's position is known only once it is appended. GrainEntriesOf goes the other way,
 * from header through directory to table.
 */
#include "vmdk_images.h"

#include "vdi_images.h"

namespace quorbin::test {

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kPerTable = 512;
constexpr std::uint64_t kTableSectors = 4;

// Both divisions round up, so a partial grain or table still counts: 5000 sectors in grains of 8
// give 625 grains and 2 tables. Zero sectors give no table; GrainSectors must not be 0.
std::uint64_t Tables(const TSparseVmdk& layout) {
    const std::uint64_t grains = (layout.Sectors + layout.GrainSectors - 1) / layout.GrainSectors;
    return (grains + kPerTable - 1) / kPerTable;
}

std::uint64_t DirectorySectors(const TSparseVmdk& layout) {
    return (Tables(layout) * 4 + kSector - 1) / kSector;
}

// A table of 512 four-byte entries fills exactly 4 sectors. Without tables no room is reserved and
// the directory entries stay 0.
std::uint64_t TablesSectors(const TSparseVmdk& layout) {
    return layout.Tables ? Tables(layout) * kTableSectors : 0;
}

} // namespace

std::uint64_t RedundantDirectoryAt(const TSparseVmdk&) {
    return kVmdkDescriptorAt + kVmdkDescriptorSectors;
}

// The main directory moves back by the redundant copy's size. With 5000 sectors, grains of 8,
// tables and a redundant copy, that copy starts at 21, its tables at 22, and the main directory at
// 21 + 1 + 8 = 30.
std::uint64_t DirectoryAt(const TSparseVmdk& layout) {
    return RedundantDirectoryAt(layout) +
           (layout.Redundant ? DirectorySectors(layout) + TablesSectors(layout) : 0);
}

std::string SparseVmdkFile(const TSparseVmdk& layout) {
    const std::uint64_t metadataEnd =
        DirectoryAt(layout) + DirectorySectors(layout) + TablesSectors(layout);
    // Rounded up to a whole grain: in the example above the metadata ends at 39 and the overhead
    // becomes 40.
    const std::uint64_t overhead =
        (metadataEnd + layout.GrainSectors - 1) / layout.GrainSectors * layout.GrainSectors;
    // The zero fill matters: header fields, directory entries and table entries not written below
    // must read as 0.
    std::string file(overhead * kSector, '\0');
    file.replace(0, 4, "KDMV");
    PutLittle(file, kVmdkVersionField, layout.Zeroed ? 2 : 1, 4);
    PutLittle(file, kVmdkFlagsField, 1 | (layout.Redundant ? 2 : 0) | (layout.Zeroed ? 4 : 0), 4);
    PutLittle(file, kVmdkCapacityField, layout.Sectors, 8);
    PutLittle(file, kVmdkGrainSizeField, layout.GrainSectors, 8);
    PutLittle(file, kVmdkDescriptorOffsetField, kVmdkDescriptorAt, 8);
    PutLittle(file, kVmdkDescriptorSizeField, kVmdkDescriptorSectors, 8);
    PutLittle(file, kVmdkEntriesPerTableField, kPerTable, 4);
    PutLittle(file, kVmdkRedundantDirectoryField,
              layout.Redundant ? RedundantDirectoryAt(layout) : 0, 8);
    PutLittle(file, kVmdkDirectoryField, DirectoryAt(layout), 8);
    PutLittle(file, kVmdkOverheadField, overhead, 8);
    file.replace(73, 4, "\n \r\n");

    std::string descriptor = "# Disk DescriptorFile\nversion=1\nCID=" + std::string(kVmdkTestCid) +
                             "\nparentCID=" + layout.ParentCid +
                             "\ncreateType=\"monolithicSparse\"\n";
    if (!layout.ParentHint.empty())
        descriptor += "parentFileNameHint=\"" + layout.ParentHint + "\"\n";
    descriptor += "\n# Extent description\nRW " + std::to_string(layout.Sectors) +
                  " SPARSE \"test.vmdk\"\n\n#DDB\nddb.adapterType = \"ide\"\n";
    // Replaces as many bytes as it writes, so nothing behind it moves; the descriptor has to fit
    // its 20 sectors.
    file.replace(kVmdkDescriptorAt * kSector, descriptor.size(), descriptor);

    if (layout.Tables) {
        const auto placeTables = [&](std::uint64_t directoryAt) {
            // Each directory points at the tables directly behind it, so the two copies share
            // none.
            const std::uint64_t first = directoryAt + DirectorySectors(layout);
            for (std::uint64_t t = 0; t < Tables(layout); ++t)
                PutLittle(file, directoryAt * kSector + 4 * t, first + t * kTableSectors, 4);
        };
        placeTables(DirectoryAt(layout));
        if (layout.Redundant)
            placeTables(RedundantDirectoryAt(layout));
    }
    return file;
}

std::string StoredZlib(const std::string& bytes) {
    std::string stream = "\x78\x01";
    std::size_t at = 0;
    // Runs once even for empty input, since the stream needs a final block. A stored block's
    // length has 16 bits, so 70000 bytes become blocks of 65535 and 4465.
    do {
        const std::size_t length = std::min<std::size_t>(bytes.size() - at, 65535);
        stream += static_cast<char>(at + length == bytes.size() ? 1 : 0); // final, stored
        std::string lengths(4, '\0');
        PutLittle(lengths, 0, length, 2);
        // The length is followed by its ones' complement: 5 is stored as 05 00 FA FF.
        PutLittle(lengths, 2, ~length & 0xFFFF, 2);
        stream += lengths + bytes.substr(at, length);
        at += length;
    } while (at < bytes.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // Adler-32 of the uncompressed bytes, stored high byte first unlike the block lengths. The
    // single byte 97 gives a = b = 98, so 0x00620062.
    const std::uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        stream += static_cast<char>((adler >> shift) & 0xFF);
    return stream;
}

std::string StreamVmdkFile(std::uint64_t sectors, std::uint32_t grainSectors,
                           const std::vector<std::pair<std::uint64_t, std::string>>& grains,
                           bool directoryAtEnd) {
    TSparseVmdk layout = SparseLayout(sectors, grainSectors, false, false, !directoryAtEnd);
    std::string file = SparseVmdkFile(layout);
    const std::uint64_t directory = DirectoryAt(layout);
    std::string text = file.substr(kVmdkDescriptorAt * kSector, kVmdkDescriptorSectors * kSector);
    text.replace(text.find("monolithicSparse"), 16, "streamOptimized");
    // The new type name is one character shorter; padding restores the 20 sectors so the directory
    // stays in place.
    text.resize(kVmdkDescriptorSectors * kSector, '\0');
    file.replace(kVmdkDescriptorAt * kSector, text.size(), text);
    PutLittle(file, kVmdkVersionField, 3, 4);
    PutLittle(file, kVmdkFlagsField, 1 | (1u << 16) | (1u << 17), 4);
    PutLittle(file, kVmdkCompressionField, 1, 2);
    if (directoryAtEnd) {
        file.resize(directory * kSector); // no directory in front
        // The directory's place is not known yet; the footer carries the real one.
        PutLittle(file, kVmdkDirectoryField, ~std::uint64_t{0}, 8);
        PutLittle(file, kVmdkOverheadField, directory, 8);
    }
    std::vector<std::uint64_t> entries((sectors + grainSectors - 1) / grainSectors, 0);
    // Grains may come in any order, but each index must lie inside the disk. Those not given keep
    // entry 0.
    for (const auto& [index, bytes] : grains) {
        entries[index] = file.size() / kSector;
        std::string marker(12, '\0');
        const std::string stream = StoredZlib(bytes);
        PutLittle(marker, 0, index * grainSectors, 8);
        PutLittle(marker, 8, stream.size(), 4);
        file += marker + stream;
        // Padding to a whole sector keeps the next grain's entry an exact sector number.
        file.resize((file.size() + kSector - 1) / kSector * kSector, '\0');
    }
    // Counts on a directory of one sector, which holds 128 table pointers.
    std::uint64_t table = directory + 1;
    if (directoryAtEnd) {
        // The directory in one sector, the tables one after another behind it.
        const std::uint64_t at = file.size() / kSector;
        const std::uint64_t tables = (entries.size() + kPerTable - 1) / kPerTable;
        table = at + 1;
        file.resize((table + tables * kTableSectors) * kSector, '\0');
        for (std::uint64_t t = 0; t < tables; ++t)
            PutLittle(file, at * kSector + 4 * t, table + t * kTableSectors, 4);
    }
    // The tables lie back to back, so one running index crosses from each into the next.
    for (std::size_t g = 0; g < entries.size(); ++g)
        PutLittle(file, table * kSector + 4 * g, entries[g], 4);
    if (directoryAtEnd) {
        // Copied only now, so the footer repeats the patched header and differs just in the
        // directory's place.
        std::string footer = file.substr(0, kSector);
        PutLittle(footer, kVmdkDirectoryField, table - 1, 8);
        std::string footerMarker(kSector, '\0');
        PutLittle(footerMarker, 0, 1, 8);
        PutLittle(footerMarker, 12, 3, 4);
        file += footerMarker + footer + std::string(kSector, '\0');
    }
    return file;
}

// Trusts the header at the file's start, so that header must hold the real place of the directory
// asked for. The result has four raw bytes per grain.
std::string GrainEntriesOf(const std::string& file, bool redundant) {
    const std::uint64_t capacity = GetLittle(file, kVmdkCapacityField, 8);
    const std::uint64_t grain = GetLittle(file, kVmdkGrainSizeField, 8);
    const std::uint64_t directory =
        GetLittle(file, redundant ? kVmdkRedundantDirectoryField : kVmdkDirectoryField, 8);
    const std::uint64_t grains = (capacity + grain - 1) / grain;
    std::string entries;
    for (std::uint64_t g = 0; g < grains; ++g) {
        // Grain 600 is found through directory entry 1, at entry 88 of that table.
        const std::uint64_t table = GetLittle(file, directory * kSector + 4 * (g / kPerTable), 4);
        entries += table == 0 ? std::string(4, '\0')
                              : file.substr(table * kSector + 4 * (g % kPerTable), 4);
    }
    return entries;
}

} // namespace quorbin::test
