// The disk inside a VHD file. A fixed VHD is the disk's bytes and a footer;
// a dynamic one holds the disk in blocks that are placed in the file when
// first written, found through its block allocation table.
#pragma once

#include "container_file.h"
#include "disk.h"
#include "vhd_format.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quorbin {

// The disk of the VHD in `file`, fixed or dynamic; or what is wrong with
// the file ("its footer's checksum is wrong", "it is a differencing VHD…"),
// to follow the image's name. Reads the footers, the dynamic header and the
// whole allocation table, and checks them before anything is read or
// written through the disk.
std::variant<std::unique_ptr<TDisk>, std::string> OpenVhdDisk(std::shared_ptr<TContainerFile> file);

class TDynamicVhdDisk : public TDisk {
public:
    std::uint64_t Size() const override { return footer_.CurrentSize; }
    // A block not yet in the file, and a sector its bitmap does not mark,
    // read as zeros.
    std::error_code Read(std::uint64_t offset, std::span<char> bytes) const override;
    // A block not yet in the file is added at the end of it, in an order
    // that a write cut off anywhere leaves either the old disk or the new,
    // in a file that ends in a valid footer: the footer at the new end and
    // a flush, then the block's bitmap and data (over the old footer) and a
    // flush, and only then the table entry, and a flush. A write that fails
    // is reported, and the disk reads as before it.
    std::error_code Write(std::uint64_t offset, std::span<const char> bytes) override;
    std::error_code Flush() override { return file_->Flush(); }

private:
    friend std::variant<std::unique_ptr<TDisk>, std::string>
    OpenVhdDisk(std::shared_ptr<TContainerFile> file);
    TDynamicVhdDisk() = default;

    std::uint64_t DataStart(std::uint32_t block) const;
    std::error_code Bitmap(std::uint32_t block, const std::string*& bitmap) const;
    std::error_code ReadInBlock(std::uint32_t block, std::uint64_t within,
                                std::span<char> bytes) const;
    std::error_code WriteInBlock(std::uint32_t block, std::uint64_t within,
                                 std::span<const char> sectors);
    std::error_code AddBlock(std::uint32_t block, std::uint64_t within,
                             std::span<const char> sectors);

    std::shared_ptr<TContainerFile> file_;
    TVhdFooter footer_;
    std::array<char, kVhdFooterSize> footerBytes_{}; // written behind each new block
    TVhdDynamicHeader header_;
    std::vector<std::uint32_t> table_;
    std::uint64_t bitmapSize_ = 0;
    std::uint64_t nextBlock_ = 0; // where in the file the next new block goes
    // Where the footer at the file's end lies; none when the end holds no
    // valid footer (another program's addition was cut off there).
    std::optional<std::uint64_t> endFooterAt_;
    mutable std::unordered_map<std::uint32_t, std::string> bitmaps_;
};

} // namespace quorbin
