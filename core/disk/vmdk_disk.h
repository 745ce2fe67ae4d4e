// The disk of a VMDK (VMware's and VirtualBox's images): one or more
// extents, each a sparse file of grains found through a grain directory and
// grain tables, a flat file of raw sectors, or zeros. monolithicSparse and
// twoGbMaxExtentSparse, monolithicFlat and twoGbMaxExtentFlat are read and
// written; streamOptimized (grains compressed with zlib behind markers) is
// only read. A child reads what it has not
// written from its parent.
#pragma once

#include "container_file.h"
#include "disk.h"
#include "image_access.h"
#include "lacked_feature.h"
#include "parent_disk.h"
#include "vmdk_descriptor.h"
#include "vmdk_extent_opener.h"
#include "vmdk_format.h"

#include <string>
#include <variant>
#include <vector>

namespace quorbin {

// The disk of the VMDK in `file` (its descriptor, embedded or a file of
// its own); or what is wrong with it, to follow the image's name. Every
// extent is opened through `openExtent` and every structure checked before
// anything is read or written through the disk; a parent the descriptor
// names is opened through `openParent` and must be a VMDK whose CID the
// child's parentCID gives.
std::variant<std::unique_ptr<TDisk>, std::string> OpenVmdkDisk(std::shared_ptr<TContainerFile> file,
                                                               const TVmdkExtentOpener& openExtent,
                                                               const TParentOpener& openParent);

// What the VMDK in `file` uses that this program does not read but QEMU
// opens (grains larger than this program's, more of them than it holds, an
// ESXi createType or extent type: vmfsSparse, seSparse), in the words its
// open refuses it with; nothing for damage, which the open tells. Only the
// file itself is looked at, not the extent files a descriptor names.
std::optional<TLackedFeature> VmdkLackedFeature(const TContainerFile& file, TImageAccess access);

class TVmdkDisk : public TDisk {
public:
    std::uint64_t Size() const override { return size_; }
    // A grain without a place in its extent reads as the parent's bytes, or
    // as zeros where there is no parent or its table entry marks it zeroed.
    std::error_code Read(std::uint64_t offset, std::span<char> bytes) const override;
    // Before the first write the descriptor's CID is given a new value in
    // place, so that a child of this image sees its parent changed. A grain
    // not yet in its extent is added at the extent's end, in an order that
    // a cut anywhere leaves the old disk or the new: the whole grain (the
    // parent's bytes or zeros around the written ones), and a new grain
    // table where the directory has none, then a flush; then the table
    // entry (or the directory entry of the new table), the main copy and
    // the redundant one, then a flush. A write that fails is reported, and
    // the disk reads as before it.
    std::error_code Write(std::uint64_t offset, std::span<const char> bytes) override;
    std::error_code Flush() override;

    // The descriptor's CID, as a child's parentCID must give it.
    std::uint32_t Cid() const { return descriptor_.Cid; }

    struct TExtent {
        TVmdkExtentLine Line;
        std::shared_ptr<TContainerFile> File; // none for a ZERO extent
        std::uint64_t DiskStart = 0;          // bytes
        std::uint64_t Bytes = 0;
        // Of a sparse extent:
        TVmdkHeader Header;
        std::uint64_t GrainBytes = 0;
        bool Redundant = false;
        bool Zeroed = false;     // entries of 1 mean zeros
        bool Compressed = false; // streamOptimized: grains behind markers
        std::vector<std::uint32_t> Directory;
        std::vector<std::uint32_t> RedundantDirectory;
        // Every table's entries in a row, 512 per table; those of a table
        // the directory has none for are 0.
        std::vector<std::uint32_t> Grains;
        std::vector<std::uint32_t> RedundantGrains;
        std::uint64_t End = 0; // sectors: where the next grain goes
    };

private:
    friend std::variant<std::unique_ptr<TDisk>, std::string>
    OpenVmdkDisk(std::shared_ptr<TContainerFile> file, const TVmdkExtentOpener& openExtent,
                 const TParentOpener& openParent);
    TVmdkDisk() = default;

    const TExtent& ExtentAt(std::uint64_t offset) const;
    std::error_code ReadExtent(const TExtent& extent, std::uint64_t within,
                               std::span<char> bytes) const;
    std::error_code ReadGrain(const TExtent& extent, std::uint64_t grain, std::uint64_t within,
                              std::span<char> bytes) const;
    std::error_code ReadParent(std::uint64_t offset, std::span<char> bytes) const;
    // The compressed grain behind the marker at sector `entry`, decoded
    // into the cache (which keeps the last grain, as reads come a sector at
    // a time).
    std::error_code Decompress(const TExtent& extent, std::uint64_t grain,
                               std::uint32_t entry) const;
    static bool Writable(const TExtent& extent);
    std::error_code WriteExtent(TExtent& extent, std::uint64_t within, std::span<const char> bytes);
    std::error_code AddGrain(TExtent& extent, std::uint64_t grain, std::uint64_t within,
                             std::span<const char> bytes);
    std::error_code NewCid();
    // The redundant directory and tables made equal to the main ones again
    // where a write cut off or failed between the two left them apart.
    std::error_code MatchRedundant(TExtent& extent);

    std::shared_ptr<TContainerFile> file_; // the descriptor's
    TVmdkDescriptor descriptor_;
    std::uint64_t descriptorAt_ = 0; // bytes: where the descriptor starts in file_
    std::vector<TExtent> extents_;
    std::shared_ptr<const TDisk> parent_;
    std::uint64_t size_ = 0;
    mutable const TExtent* cachedExtent_ = nullptr;
    mutable std::uint64_t cachedIndex_ = 0;
    mutable std::string cachedGrain_;
    bool cidWritten_ = false;
    bool redundantApart_ = false;
};

} // namespace quorbin
