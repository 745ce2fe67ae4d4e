// The disk inside a VDI: its header and block map checked at the open, so
// that no read or write later goes where the file does not say it may;
// blocks found through the map and added in an order that a cut never
// breaks.
#include "vdi_disk.h"

#include "file_disk.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace quorbin {

namespace {

constexpr std::uint32_t kMinBlockSize = 512;
// Far beyond the 1 MB every tool writes; a larger one is damage.
constexpr std::uint32_t kMaxBlockSize = 256u * 1024 * 1024;
// Enough for a map of a disk of 64 TB in blocks of 1 MB, many times over.
constexpr std::uint64_t kMaxMapBytes = 256u * 1024 * 1024;

std::string Unreadable(std::error_code error) {
    return "it cannot be read: " + error.message();
}

std::string VersionText(std::uint32_t version) {
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

// What is wrong with the header by itself, or nothing.
std::optional<std::string> HeaderProblem(const TVdiHeader& header, std::uint64_t fileSize) {
    if (header.Signature != kVdiSignature)
        return "its signature is not a VDI's";
    if (header.Version != kVdiVersion)
        return "its version " + VersionText(header.Version) + " is not 1.1";
    switch (static_cast<TVdiImageType>(header.ImageType)) {
    case TVdiImageType::Dynamic:
    case TVdiImageType::Fixed:
        break;
    case TVdiImageType::Differencing:
        return std::string(
            "it is a differencing VDI, whose parent VirtualBox knows only by its UUID and keeps "
            "in its own media folder: merge it into its parent, or clone it into a whole image "
            "first (VBoxManage clonemedium)");
    case TVdiImageType::Undo:
        return std::string("it is an undo VDI, which needs the image it undoes; clone it into "
                           "a whole image first (VBoxManage clonemedium)");
    default:
        return "its image type " + std::to_string(header.ImageType) + " is unknown";
    }
    if (header.HeaderSize < kVdiHeaderSize - kVdiPreHeaderSize)
        return "its header of " + std::to_string(header.HeaderSize) +
               " bytes is too short for version 1.1";
    if (kVdiPreHeaderSize + std::uint64_t{header.HeaderSize} > fileSize)
        return std::string("its header does not fit in the file");
    const std::uint32_t block = header.BlockSize;
    if (block < kMinBlockSize || block > kMaxBlockSize || (block & (block - 1)) != 0)
        return "its block size " + std::to_string(block) +
               " is not a power of two from 512 to 256 MB";
    if (header.BlockExtra != 0)
        return "its blocks carry " + std::to_string(header.BlockExtra) +
               " bytes of extra data each, which this program does not read";
    if (header.DiskSize > ~std::uint64_t{0} - block ||
        (header.DiskSize + block - 1) / block != header.BlocksInImage)
        return "its disk size of " + std::to_string(header.DiskSize) +
               " bytes does not match its block map of " + std::to_string(header.BlocksInImage) +
               " blocks of " + std::to_string(block) + " bytes";
    if (header.BlocksAllocated > header.BlocksInImage)
        return "it counts " + std::to_string(header.BlocksAllocated) +
               " allocated blocks, more than its " + std::to_string(header.BlocksInImage);
    return std::nullopt;
}

// What is wrong with where the block map and the data area lie, or nothing.
std::optional<std::string> PlacesProblem(const TVdiHeader& header, std::uint64_t fileSize) {
    const std::uint64_t headerEnd = kVdiPreHeaderSize + std::uint64_t{header.HeaderSize};
    const std::uint64_t mapBytes = std::uint64_t{header.BlocksInImage} * kVdiMapEntrySize;
    if (mapBytes > kMaxMapBytes)
        return std::string("its block map is too large");
    if (header.BlockMapOffset < headerEnd)
        return std::string("its block map lies in its header");
    const std::uint64_t mapEnd = std::uint64_t{header.BlockMapOffset} + mapBytes;
    if (mapEnd > fileSize)
        return std::string("its block map lies outside the file");
    if (header.DataOffset < headerEnd)
        return std::string("its data area lies in its header");
    if (header.DataOffset < mapEnd)
        return std::string("its data area overlaps its block map");
    const std::uint64_t dataEnd =
        header.DataOffset + std::uint64_t{header.BlocksAllocated} * header.BlockSize;
    if (dataEnd > fileSize)
        return std::string("its data area lies outside the file");
    return std::nullopt;
}

} // namespace

std::variant<std::unique_ptr<TDisk>, std::string>
OpenVdiDisk(std::shared_ptr<TContainerFile> file) {
    std::uint64_t fileSize = 0;
    if (std::error_code error = file->Size(fileSize))
        return Unreadable(error);
    if (fileSize < kVdiHeaderSize)
        return std::string("it is too short to be a VDI");
    std::array<char, kVdiHeaderSize> headerBytes{};
    if (std::error_code error = file->ReadAt(0, headerBytes))
        return Unreadable(error);
    const TVdiHeader header = ReadVdiHeader(headerBytes);
    if (std::optional<std::string> problem = HeaderProblem(header, fileSize))
        return std::move(*problem);
    if (std::optional<std::string> problem = PlacesProblem(header, fileSize))
        return std::move(*problem);

    std::string map(std::uint64_t{header.BlocksInImage} * kVdiMapEntrySize, '\0');
    if (std::error_code error = file->ReadAt(header.BlockMapOffset, map))
        return Unreadable(error);
    std::unique_ptr<TVdiDisk> disk(new TVdiDisk());
    disk->file_ = file;
    disk->header_ = header;
    disk->allocated_ = header.BlocksAllocated;
    disk->map_.resize(header.BlocksInImage);
    // The block of the map that names each index of the data area.
    std::vector<std::uint32_t> namedBy(std::uint64_t{header.BlocksAllocated} + 1, kVdiBlockFree);
    // A map entry one past the count: an addition cut off before it wrote
    // the count. Its block is whole in the file, as it was flushed before
    // the entry was written.
    const bool roomForOneMore =
        header.DataOffset + (std::uint64_t{header.BlocksAllocated} + 1) * header.BlockSize <=
        fileSize;
    for (std::uint32_t block = 0; block < header.BlocksInImage; ++block) {
        const std::uint32_t index = ReadVdiMapEntry(std::span<const char, kVdiMapEntrySize>(
            map.data() + kVdiMapEntrySize * block, kVdiMapEntrySize));
        disk->map_[block] = index;
        if (index == kVdiBlockFree || index == kVdiBlockZero)
            continue;
        const std::string name = "block " + std::to_string(block) + " of its block map";
        if (index > header.BlocksAllocated || (index == header.BlocksAllocated && !roomForOneMore))
            return name + " points past its " + std::to_string(header.BlocksAllocated) +
                   " allocated blocks";
        if (namedBy[index] != kVdiBlockFree)
            return "blocks " + std::to_string(namedBy[index]) + " and " + std::to_string(block) +
                   " of its block map name the same block";
        namedBy[index] = block;
        if (index == header.BlocksAllocated)
            disk->allocated_ = header.BlocksAllocated + 1;
    }
    return std::unique_ptr<TDisk>(std::move(disk));
}

std::uint64_t TVdiDisk::BlockAt(std::uint32_t index) const {
    return header_.DataOffset + std::uint64_t{index} * header_.BlockSize;
}

std::error_code TVdiDisk::Read(std::uint64_t offset, std::span<char> bytes) const {
    if (!InsideDisk(offset, bytes.size(), Size()))
        return OutsideDisk();
    return ForEachUnitPiece(
        offset, bytes, header_.BlockSize,
        [this](std::uint64_t block, std::uint64_t within, std::span<char> part) {
            const std::uint32_t index = map_[block];
            if (index == kVdiBlockFree || index == kVdiBlockZero) {
                std::fill(part.begin(), part.end(), '\0');
                return std::error_code{};
            }
            return file_->ReadAt(BlockAt(index) + within, part);
        });
}

std::error_code TVdiDisk::Write(std::uint64_t offset, std::span<const char> bytes) {
    if (!InsideDisk(offset, bytes.size(), Size()))
        return OutsideDisk();
    // The count an addition cut off left behind its entry, brought up to
    // date by the first write: the entry reaches the medium before it.
    if (header_.BlocksAllocated != allocated_) {
        if (std::error_code error = file_->Flush())
            return error;
        if (std::error_code error = WriteCount())
            return error;
    }
    return ForEachUnitPiece(
        offset, bytes, header_.BlockSize,
        [this](std::uint64_t block, std::uint64_t within, std::span<const char> part) {
            const std::uint32_t index = map_[block];
            return index == kVdiBlockFree || index == kVdiBlockZero
                       ? AddBlock(static_cast<std::uint32_t>(block), within, part)
                       : file_->WriteAt(BlockAt(index) + within, part);
        });
}

std::error_code TVdiDisk::AddBlock(std::uint32_t block, std::uint64_t within,
                                   std::span<const char> bytes) {
    // The next index is never a mark: it is at most the map's length, which
    // the open found to match a disk size in whole blocks.
    const std::uint32_t index = allocated_;
    if (index >= kVdiBlockZero)
        return std::make_error_code(std::errc::file_too_large);

    // 1. The whole block behind the data area, which nothing points to yet:
    // what is not written now is zeros, whatever a cut addition left there.
    std::string whole(header_.BlockSize, '\0');
    std::memcpy(whole.data() + within, bytes.data(), bytes.size());
    if (std::error_code error = file_->WriteAt(BlockAt(index), whole))
        return error;
    // 2. The block reaches the medium before the entry that points to it.
    if (std::error_code error = file_->Flush())
        return error;

    // 3. The entry: the moment the block becomes part of the disk.
    if (std::error_code error =
            file_->WriteAt(header_.BlockMapOffset + kVdiMapEntrySize * std::uint64_t{block},
                           WriteVdiMapEntry(index)))
        return error;
    // The entry is in the file from here on, flushed or not: so is it here.
    map_[block] = index;
    allocated_ = index + 1;
    if (std::error_code error = file_->Flush())
        return error;

    // 4. The count, after the entry: the open takes an entry one past the
    // count for the block of an addition cut off here.
    return WriteCount();
}

std::error_code TVdiDisk::WriteCount() {
    TVdiHeader counted = header_;
    counted.BlocksAllocated = allocated_;
    if (std::error_code error = file_->WriteAt(0, WriteVdiHeader(counted)))
        return error;
    if (std::error_code error = file_->Flush())
        return error;
    header_ = counted;
    return {};
}

} // namespace quorbin
