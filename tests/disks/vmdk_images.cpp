#include "vmdk_images.h"

#include "vdi_images.h"

namespace quorbin::test {

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kPerTable = 512;
constexpr std::uint64_t kTableSectors = 4;

std::uint64_t Tables(const TSparseVmdk& layout) {
    const std::uint64_t grains = (layout.Sectors + layout.GrainSectors - 1) / layout.GrainSectors;
    return (grains + kPerTable - 1) / kPerTable;
}

std::uint64_t DirectorySectors(const TSparseVmdk& layout) {
    return (Tables(layout) * 4 + kSector - 1) / kSector;
}

std::uint64_t TablesSectors(const TSparseVmdk& layout) {
    return layout.Tables ? Tables(layout) * kTableSectors : 0;
}

} // namespace

std::uint64_t RedundantDirectoryAt(const TSparseVmdk&) {
    return kVmdkDescriptorAt + kVmdkDescriptorSectors;
}

std::uint64_t DirectoryAt(const TSparseVmdk& layout) {
    return RedundantDirectoryAt(layout) +
           (layout.Redundant ? DirectorySectors(layout) + TablesSectors(layout) : 0);
}

std::string SparseVmdkFile(const TSparseVmdk& layout) {
    const std::uint64_t metadataEnd =
        DirectoryAt(layout) + DirectorySectors(layout) + TablesSectors(layout);
    const std::uint64_t overhead =
        (metadataEnd + layout.GrainSectors - 1) / layout.GrainSectors * layout.GrainSectors;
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
    file.replace(kVmdkDescriptorAt * kSector, descriptor.size(), descriptor);

    if (layout.Tables) {
        const auto placeTables = [&](std::uint64_t directoryAt) {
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

std::string GrainEntriesOf(const std::string& file, bool redundant) {
    const std::uint64_t capacity = GetLittle(file, kVmdkCapacityField, 8);
    const std::uint64_t grain = GetLittle(file, kVmdkGrainSizeField, 8);
    const std::uint64_t directory =
        GetLittle(file, redundant ? kVmdkRedundantDirectoryField : kVmdkDirectoryField, 8);
    const std::uint64_t grains = (capacity + grain - 1) / grain;
    std::string entries;
    for (std::uint64_t g = 0; g < grains; ++g) {
        const std::uint64_t table = GetLittle(file, directory * kSector + 4 * (g / kPerTable), 4);
        entries += table == 0 ? std::string(4, '\0')
                              : file.substr(table * kSector + 4 * (g % kPerTable), 4);
    }
    return entries;
}

} // namespace quorbin::test
