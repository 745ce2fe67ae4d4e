// The disk inside a VirtualBox disk image (VDI), dynamic or fixed: the
// disk's blocks lie in the data area in the order they were first written,
// found through the block map; a fixed image has them all from the start.
#pragma once

#include "container_file.h"
#include "disk.h"
#include "vdi_format.h"

#include <string>
#include <variant>
#include <vector>

namespace quorbin {

// The disk of the VDI in `file`; or what is wrong with the file ("its
// signature is not a VDI's", "it is a differencing VDI…"), to follow the
// image's name. Reads the header and the whole block map, and checks them
// before anything is read or written through the disk.
std::variant<std::unique_ptr<TDisk>, std::string> OpenVdiDisk(std::shared_ptr<TContainerFile> file);

class TVdiDisk : public TDisk {
public:
    std::uint64_t Size() const override { return header_.DiskSize; }
    // A block the map has no place for (free, or marked as zeros) reads as
    // zeros.
    std::error_code Read(std::uint64_t offset, std::span<char> bytes) const override;
    // A block not yet in the data area is added at its end, in an order that
    // a write cut off anywhere leaves either the old disk or the new: the
    // whole block (zeros around the written bytes) and a flush, then the
    // map entry and a flush, and then the header's count of allocated
    // blocks and a flush. A write that fails is reported, and the disk
    // reads as before it. A count an addition cut off left one short is
    // written right before the first write.
    std::error_code Write(std::uint64_t offset, std::span<const char> bytes) override;
    std::error_code Flush() override { return file_->Flush(); }

private:
    friend std::variant<std::unique_ptr<TDisk>, std::string>
    OpenVdiDisk(std::shared_ptr<TContainerFile> file);
    TVdiDisk() = default;

    std::uint64_t BlockAt(std::uint32_t index) const;
    std::error_code AddBlock(std::uint32_t block, std::uint64_t within,
                             std::span<const char> bytes);
    // The header with the count of allocated blocks the disk has now.
    std::error_code WriteCount();

    std::shared_ptr<TContainerFile> file_;
    TVdiHeader header_;
    std::vector<std::uint32_t> map_;
    // Blocks in the data area: the header's count, or one more where an
    // addition was cut off after its map entry and before the count.
    std::uint32_t allocated_ = 0;
};

} // namespace quorbin
