// The disk inside a VHD: its structures checked at the open, so that no
// read or write later goes where the file does not say it may; blocks found
// through the allocation table and added in an order that a cut never
// breaks.
#include "vhd_disk.h"

#include "file_disk.h"

#include <algorithm>
#include <cstring>

namespace quorbin {

namespace {

constexpr std::string_view kFooterCookie = "conectix";
constexpr std::string_view kHeaderCookie = "cxsparse";
// Far beyond the 2 MB every tool writes; a larger one is damage.
constexpr std::uint32_t kMaxBlockSize = 256u * 1024 * 1024;
// Enough for the largest disk a VHD can describe in 2 MB blocks, many times.
constexpr std::uint64_t kMaxTableBytes = 256u * 1024 * 1024;
constexpr std::size_t kZeroChunk = 64 * 1024;

std::uint64_t WholeSectors(std::uint64_t bytes) {
    return (bytes + kVhdSectorSize - 1) / kVhdSectorSize * kVhdSectorSize;
}

bool HasFooterCookie(const TVhdFooter& footer) {
    return std::string_view(footer.Cookie.data(), footer.Cookie.size()) == kFooterCookie;
}

std::string Unreadable(std::error_code error) {
    return "it cannot be read: " + error.message();
}

// A stretch of the file that one structure takes.
struct TFileRange {
    std::uint64_t Start = 0;
    std::uint64_t End = 0;
    const char* What = "";
    bool Overlaps(const TFileRange& other) const { return Start < other.End && other.Start < End; }
};

struct TFooterFound {
    TVhdFooter Footer;
    std::array<char, kVhdFooterSize> Bytes{};
    bool AtEnd = false; // false: the end holds none, the copy at the start stands
};

// The footer at the end of the file; or, where the end holds none because
// a block being added was cut off before its footer, the copy at the start
// of a dynamic disk.
std::variant<TFooterFound, std::string> FindFooter(const TContainerFile& file,
                                                   std::uint64_t fileSize) {
    if (fileSize < kVhdFooterSize)
        return std::string("it is too short to be a VHD");
    TFooterFound end;
    end.AtEnd = true;
    if (std::error_code error = file.ReadAt(fileSize - kVhdFooterSize, end.Bytes))
        return Unreadable(error);
    end.Footer = ReadVhdFooter(end.Bytes);
    const std::optional<std::string> endProblem = VhdFooterProblem(
        end.Footer, VhdChecksum(end.Bytes, kVhdFooterChecksumOffset) == end.Footer.Checksum);
    if (!endProblem)
        return end;
    if (HasFooterCookie(end.Footer))
        return *endProblem;

    TFooterFound start;
    if (std::error_code error = file.ReadAt(0, start.Bytes))
        return Unreadable(error);
    start.Footer = ReadVhdFooter(start.Bytes);
    const bool startChecks =
        VhdChecksum(start.Bytes, kVhdFooterChecksumOffset) == start.Footer.Checksum;
    if (!HasFooterCookie(start.Footer))
        return *endProblem;
    if (std::optional<std::string> problem = VhdFooterProblem(start.Footer, startChecks))
        return *problem;
    if (start.Footer.DiskType != static_cast<std::uint32_t>(TVhdDiskType::Dynamic))
        return *endProblem;
    return start;
}

std::variant<TVhdDynamicHeader, std::string>
ReadDynamicHeader(const TContainerFile& file, std::uint64_t fileSize, std::uint64_t at) {
    if (at > fileSize || fileSize - at < kVhdDynamicHeaderSize)
        return std::string("its dynamic header lies outside the file");
    std::array<char, kVhdDynamicHeaderSize> bytes{};
    if (std::error_code error = file.ReadAt(at, bytes))
        return Unreadable(error);
    TVhdDynamicHeader header = ReadVhdDynamicHeader(bytes);
    if (std::string_view(header.Cookie.data(), header.Cookie.size()) != kHeaderCookie)
        return std::string("its dynamic header is missing");
    if (VhdChecksum(bytes, kVhdHeaderChecksumOffset) != header.Checksum)
        return std::string("its dynamic header's checksum is wrong");
    if (header.HeaderVersion != kVhdVersion)
        return std::string("its dynamic header's version is not 1.0");
    const std::uint32_t block = header.BlockSize;
    if (block < kVhdSectorSize || block > kMaxBlockSize || (block & (block - 1)) != 0)
        return "its block size " + std::to_string(block) + " is not a power of two from 512";
    return header;
}

} // namespace

std::variant<std::unique_ptr<TDisk>, std::string>
OpenVhdDisk(std::shared_ptr<TContainerFile> file) {
    std::uint64_t fileSize = 0;
    if (std::error_code error = file->Size(fileSize))
        return Unreadable(error);
    auto found = FindFooter(*file, fileSize);
    if (std::string* problem = std::get_if<std::string>(&found))
        return std::move(*problem);
    const TFooterFound& footer = std::get<TFooterFound>(found);
    // The disk's bytes end where the footer starts.
    const std::uint64_t dataEnd = fileSize - (footer.AtEnd ? kVhdFooterSize : 0);
    if (footer.Footer.DiskType == static_cast<std::uint32_t>(TVhdDiskType::Fixed)) {
        if (footer.Footer.CurrentSize > dataEnd)
            return std::string("its footer gives a disk larger than the file");
        return std::unique_ptr<TDisk>(
            std::make_unique<TFileDisk>(std::move(file), 0, footer.Footer.CurrentSize));
    }

    auto header = ReadDynamicHeader(*file, fileSize, footer.Footer.DataOffset);
    if (std::string* problem = std::get_if<std::string>(&header))
        return std::move(*problem);
    std::unique_ptr<TDynamicVhdDisk> disk(new TDynamicVhdDisk());
    disk->file_ = file;
    disk->footer_ = footer.Footer;
    disk->footerBytes_ = footer.Bytes;
    disk->header_ = std::get<TVhdDynamicHeader>(header);
    const TVhdDynamicHeader& dynamic = disk->header_;
    const std::uint64_t blockSize = dynamic.BlockSize;
    disk->bitmapSize_ = VhdBitmapSize(dynamic.BlockSize);

    const std::uint64_t blocksNeeded = (footer.Footer.CurrentSize + blockSize - 1) / blockSize;
    if (dynamic.MaxTableEntries < blocksNeeded)
        return std::string("its allocation table is too short for its disk size");
    const std::uint64_t tableBytes = WholeSectors(std::uint64_t{dynamic.MaxTableEntries} * 4);
    if (tableBytes > kMaxTableBytes)
        return std::string("its allocation table is too large");
    if (dynamic.TableOffset > fileSize || tableBytes > fileSize - dynamic.TableOffset)
        return std::string("its allocation table lies outside the file");
    const TFileRange metadata[] = {
        {0, kVhdFooterSize, "footer copy"},
        {footer.Footer.DataOffset, footer.Footer.DataOffset + kVhdDynamicHeaderSize,
         "dynamic header"},
        {dynamic.TableOffset, dynamic.TableOffset + tableBytes, "allocation table"},
    };
    for (std::size_t i = 0; i < std::size(metadata); ++i)
        for (std::size_t j = i + 1; j < std::size(metadata); ++j)
            if (metadata[i].Overlaps(metadata[j]))
                return std::string("its ") + metadata[i].What + " and " + metadata[j].What +
                       " overlap";

    std::string table(std::uint64_t{dynamic.MaxTableEntries} * 4, '\0');
    if (std::error_code error = file->ReadAt(dynamic.TableOffset, table))
        return Unreadable(error);
    std::uint64_t used = 0;
    for (const TFileRange& range : metadata)
        used = std::max(used, range.End);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> starts;
    disk->table_.resize(dynamic.MaxTableEntries);
    for (std::uint32_t block = 0; block < dynamic.MaxTableEntries; ++block) {
        const std::uint32_t sector =
            ReadVhdTableEntry(std::span<const char, 4>(table.data() + 4 * std::size_t{block}, 4));
        disk->table_[block] = sector;
        if (sector == kVhdUnallocatedBlock)
            continue;
        const std::string name = "block " + std::to_string(block) + " of its allocation table";
        const TFileRange range{
            std::uint64_t{sector} * kVhdSectorSize,
            std::uint64_t{sector} * kVhdSectorSize + disk->bitmapSize_ + blockSize, "block"};
        if (range.End > dataEnd)
            return name + " lies outside the file";
        for (const TFileRange& taken : metadata)
            if (range.Overlaps(taken))
                return name + " overlaps its " + taken.What;
        starts.emplace_back(range.Start, block);
        used = std::max(used, range.End);
    }
    std::sort(starts.begin(), starts.end());
    const std::uint64_t blockBytes = disk->bitmapSize_ + blockSize;
    for (std::size_t i = 1; i < starts.size(); ++i)
        if (starts[i].first < starts[i - 1].first + blockBytes)
            return "blocks " + std::to_string(starts[i - 1].second) + " and " +
                   std::to_string(starts[i].second) + " of its allocation table overlap";
    disk->nextBlock_ = WholeSectors(used);
    if (footer.AtEnd)
        disk->endFooterAt_ = fileSize - kVhdFooterSize;
    return std::unique_ptr<TDisk>(std::move(disk));
}

std::uint64_t TDynamicVhdDisk::DataStart(std::uint32_t block) const {
    return std::uint64_t{table_[block]} * kVhdSectorSize + bitmapSize_;
}

std::error_code TDynamicVhdDisk::Bitmap(std::uint32_t block, const std::string*& bitmap) const {
    auto cached = bitmaps_.find(block);
    if (cached == bitmaps_.end()) {
        std::string bytes(bitmapSize_, '\0');
        if (std::error_code error =
                file_->ReadAt(std::uint64_t{table_[block]} * kVhdSectorSize, bytes))
            return error;
        cached = bitmaps_.emplace(block, std::move(bytes)).first;
    }
    bitmap = &cached->second;
    return {};
}

std::error_code TDynamicVhdDisk::Read(std::uint64_t offset, std::span<char> bytes) const {
    if (!InsideDisk(offset, bytes.size(), Size()))
        return OutsideDisk();
    return ForEachUnitPiece(
        offset, bytes, header_.BlockSize,
        [this](std::uint64_t block, std::uint64_t within, std::span<char> part) {
            return ReadInBlock(static_cast<std::uint32_t>(block), within, part);
        });
}

std::error_code TDynamicVhdDisk::ReadInBlock(std::uint32_t block, std::uint64_t within,
                                             std::span<char> bytes) const {
    if (table_[block] == kVhdUnallocatedBlock) {
        std::fill(bytes.begin(), bytes.end(), '\0');
        return {};
    }
    const std::string* bitmap = nullptr;
    if (std::error_code error = Bitmap(block, bitmap))
        return error;
    // Runs of sectors that are all present, or all absent.
    while (!bytes.empty()) {
        const bool present = VhdSectorPresent(*bitmap, within / kVhdSectorSize);
        std::uint64_t runEnd = (within / kVhdSectorSize + 1) * kVhdSectorSize;
        while (runEnd < within + bytes.size() &&
               VhdSectorPresent(*bitmap, runEnd / kVhdSectorSize) == present)
            runEnd += kVhdSectorSize;
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(runEnd - within, bytes.size()));
        if (present) {
            if (std::error_code error =
                    file_->ReadAt(DataStart(block) + within, bytes.first(length)))
                return error;
        } else {
            std::fill_n(bytes.begin(), length, '\0');
        }
        bytes = bytes.subspan(length);
        within += length;
    }
    return {};
}

std::error_code TDynamicVhdDisk::Write(std::uint64_t offset, std::span<const char> bytes) {
    if (!InsideDisk(offset, bytes.size(), Size()))
        return OutsideDisk();
    const std::uint64_t blockSize = header_.BlockSize;
    return ForEachUnitPiece(
        offset, bytes, blockSize,
        [&](std::uint64_t unit, std::uint64_t within, std::span<const char> part) {
            const auto block = static_cast<std::uint32_t>(unit);
            // Whole sectors, the bytes around the written ones as they read
            // now: a sector is present in the block or not, never in part.
            const std::uint64_t first = within / kVhdSectorSize * kVhdSectorSize;
            const std::uint64_t last = WholeSectors(within + part.size());
            std::span<const char> sectors = part;
            std::string padded;
            if (first != within || last != within + part.size()) {
                padded.resize(last - first);
                const std::uint64_t blockStart = unit * blockSize;
                std::span<char> edges(padded);
                if (std::error_code error = Read(blockStart + first, edges.first(kVhdSectorSize)))
                    return error;
                if (std::error_code error =
                        Read(blockStart + last - kVhdSectorSize, edges.last(kVhdSectorSize)))
                    return error;
                std::memcpy(padded.data() + (within - first), part.data(), part.size());
                sectors = padded;
            }
            return table_[block] == kVhdUnallocatedBlock ? AddBlock(block, first, sectors)
                                                         : WriteInBlock(block, first, sectors);
        });
}

std::error_code TDynamicVhdDisk::WriteInBlock(std::uint32_t block, std::uint64_t within,
                                              std::span<const char> sectors) {
    if (std::error_code error = file_->WriteAt(DataStart(block) + within, sectors))
        return error;
    const std::string* bitmap = nullptr;
    if (std::error_code error = Bitmap(block, bitmap))
        return error;
    std::string marked = *bitmap;
    for (std::uint64_t sector = within / kVhdSectorSize;
         sector < (within + sectors.size()) / kVhdSectorSize; ++sector)
        MarkVhdSectorPresent(marked, sector);
    if (marked == *bitmap)
        return {};
    // The data reaches the medium before the bits that say it is there: a
    // bit over data not yet written would show whatever lay there before.
    if (std::error_code error = file_->Flush())
        return error;
    if (std::error_code error =
            file_->WriteAt(std::uint64_t{table_[block]} * kVhdSectorSize, marked))
        return error;
    bitmaps_[block] = std::move(marked);
    return {};
}

std::error_code TDynamicVhdDisk::AddBlock(std::uint32_t block, std::uint64_t within,
                                          std::span<const char> sectors) {
    const std::uint64_t start = nextBlock_;
    if (start / kVhdSectorSize >= kVhdUnallocatedBlock)
        return std::make_error_code(std::errc::file_too_large);
    std::uint64_t fileSize = 0;
    if (std::error_code error = file_->Size(fileSize))
        return error;
    const std::uint64_t dataStart = start + bitmapSize_;
    const std::uint64_t blockEnd = dataStart + header_.BlockSize;

    // 1. The footer at the file's new end, on the medium before the block
    // is written over the old one: the file ends in a footer at every
    // moment. A block that fits below the footer (where a cut addition left
    // room) needs no new one.
    if (!endFooterAt_ || blockEnd > *endFooterAt_) {
        const std::uint64_t footerAt = std::max(blockEnd, WholeSectors(fileSize));
        if (std::error_code error = file_->WriteAt(footerAt, footerBytes_))
            return error;
        if (std::error_code error = file_->Flush())
            return error;
        endFooterAt_ = footerAt;
    }

    // 2. The block, which nothing points to yet. Every sector of a new block
    // is present: what is not written now is zeros, which the bytes past the
    // file's old end read as; below it, a block added before and cut off may
    // have left bytes, or the old footer lies there.
    std::string bitmap(bitmapSize_, '\0');
    for (std::uint64_t sector = 0; sector < header_.BlockSize / kVhdSectorSize; ++sector)
        MarkVhdSectorPresent(bitmap, sector);
    if (std::error_code error = file_->WriteAt(start, bitmap))
        return error;
    const std::string zeros(kZeroChunk, '\0');
    for (std::uint64_t at = dataStart; at < std::min(fileSize, blockEnd); at += kZeroChunk) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(kZeroChunk, blockEnd - at));
        if (std::error_code error = file_->WriteAt(at, std::span<const char>(zeros).first(length)))
            return error;
    }
    if (std::error_code error = file_->WriteAt(dataStart + within, sectors))
        return error;
    // 3. The block reaches the medium before the entry that points to it.
    if (std::error_code error = file_->Flush())
        return error;

    // 4. The entry: the moment the block becomes part of the disk.
    const auto sector = static_cast<std::uint32_t>(start / kVhdSectorSize);
    if (std::error_code error = file_->WriteAt(header_.TableOffset + 4 * std::uint64_t{block},
                                               WriteVhdTableEntry(sector)))
        return error;
    // The entry is in the file from here on, flushed or not: so is it here.
    table_[block] = sector;
    bitmaps_[block] = std::move(bitmap);
    nextBlock_ = blockEnd;
    return file_->Flush();
}

} // namespace quorbin
