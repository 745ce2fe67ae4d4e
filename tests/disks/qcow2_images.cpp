/*
 * Builds qcow2 images in a string, and reads back or changes their refcounts and L2 entries. An
 * image starts as four metadata clusters; added clusters go at the end of the string and are
 * linked through the L1 and L2 tables. The helpers take the cluster size from the image's own
 * header, so that field must be set before they are called.
 */
#include "qcow2_images.h"

namespace quorbin::test {

namespace {

std::uint64_t ClusterSize(const std::string& file) {
    return std::uint64_t{1} << GetBig(file, kQcowClusterBitsField, 4);
}

constexpr std::uint64_t kCopied = std::uint64_t{1} << 63;
// Keeps bits 9 to 55, the table's offset, and drops flags such as kCopied.
constexpr std::uint64_t kOffsetMask = 0x00FFFFFFFFFFFE00u;

} // namespace

std::string Qcow2File(std::uint64_t diskSize, std::uint32_t clusterBits) {
    const std::uint64_t cluster = std::uint64_t{1} << clusterBits;
    const std::uint64_t perL2 = cluster / 8;
    // Rounds up twice: 1 MB in 512-byte clusters is 2048 clusters, at 64 per L2 table 32 entries.
    // The L1 table has one cluster, so the count must not exceed perL2.
    const std::uint64_t l1Entries = ((diskSize + cluster - 1) / cluster + perL2 - 1) / perL2;
    std::string file(4 * cluster, '\0');
    file.replace(0, 4, "QFI\xfb");
    PutBig(file, kQcowVersionField, 3, 4);
    PutBig(file, kQcowClusterBitsField, clusterBits, 4);
    PutBig(file, kQcowSizeField, diskSize, 8);
    PutBig(file, kQcowL1SizeField, l1Entries, 4);
    PutBig(file, kQcowL1OffsetField, kQcowL1Cluster * cluster, 8);
    PutBig(file, kQcowRefcountOffsetField, kQcowTableCluster * cluster, 8);
    PutBig(file, kQcowRefcountClustersField, 1, 4);
    PutBig(file, kQcowRefcountOrderField, 4, 4);
    PutBig(file, kQcowHeaderLengthField, 104, 4);
    PutBig(file, kQcowTableCluster * cluster, kQcowBlockCluster * cluster, 8);
    for (std::uint64_t i = 0; i < 4; ++i)
        SetQcow2Refcount(file, i * cluster, 1);
    return file;
}

std::uint64_t Qcow2RefcountOf(const std::string& file, std::uint64_t offset) {
    // Entries are two bytes wide, matching refcount order 4 (1 << 4 bits).
    return GetBig(file, kQcowBlockCluster * ClusterSize(file) + 2 * (offset / ClusterSize(file)),
                  2);
}

void SetQcow2Refcount(std::string& file, std::uint64_t offset, std::uint64_t count) {
    PutBig(file, kQcowBlockCluster * ClusterSize(file) + 2 * (offset / ClusterSize(file)), count,
           2);
}

std::uint64_t Qcow2L2EntryAt(const std::string& file, std::uint64_t guestCluster) {
    const std::uint64_t cluster = ClusterSize(file);
    const std::uint64_t perL2 = cluster / 8;
    const std::uint64_t l2 =
        GetBig(file, kQcowL1Cluster * cluster + 8 * (guestCluster / perL2), 8) & kOffsetMask;
    return l2 == 0 ? 0 : GetBig(file, l2 + 8 * (guestCluster % perL2), 8);
}

std::uint64_t AddQcow2Cluster(std::string& file, std::uint64_t guestCluster, char fill) {
    const std::uint64_t cluster = ClusterSize(file);
    const std::uint64_t perL2 = cluster / 8;
    // With 512-byte clusters, guest cluster 70 uses L1 entry 1 and L2 slot 6.
    const std::size_t l1At = kQcowL1Cluster * cluster + 8 * (guestCluster / perL2);
    std::uint64_t l2 = GetBig(file, l1At, 8) & kOffsetMask;
    if (l2 == 0) {
        // The file must end on a cluster boundary, since its size becomes the new table's offset.
        l2 = file.size();
        file.append(cluster, '\0');
        PutBig(file, l1At, l2 | kCopied, 8);
        SetQcow2Refcount(file, l2, 1);
    }
    // Taken after any L2 table is appended, or the two would overlap.
    const std::uint64_t data = file.size();
    file.append(cluster, fill);
    PutBig(file, l2 + 8 * (guestCluster % perL2), data | kCopied, 8);
    SetQcow2Refcount(file, data, 1);
    return data;
}

} // namespace quorbin::test
