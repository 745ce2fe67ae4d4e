// FAT entries through a cache of blocks of the FAT that DOS reads; changes
// written to every copy in an order that keeps a cut write harmless.
#include "fat_table.h"

#include "byte_fields.h"

#include <algorithm>

namespace quorbin {

namespace {

// What one read of the FAT brings in, and how much of it is kept: a whole
// 2 GB FAT32 volume's FAT is 2 MB, and a save needs only a few sectors of it.
constexpr std::uint64_t kBlockBytes = 16 * 1024;
constexpr std::size_t kMaxCachedBlocks = 256;

constexpr std::uint32_t kFat12Mask = 0x0FFF;
constexpr std::uint32_t kFat16Mask = 0xFFFF;
constexpr std::uint32_t kFat32Mask = 0x0FFFFFFF;
// Values from this one to the mask are bad (the first) or end a chain.
constexpr std::uint32_t kFat12Bad = 0x0FF7;
constexpr std::uint32_t kFat16Bad = 0xFFF7;
constexpr std::uint32_t kFat32Bad = 0x0FFFFFF7;

} // namespace

TFatTable::TFatTable(TDisk& disk, const TFatGeometry& geometry)
    : disk_(disk), geometry_(geometry),
      blockBytes_(std::min<std::uint64_t>(kBlockBytes, FatBytes())) {}

std::uint64_t TFatTable::FatBytes() const {
    return std::uint64_t{geometry_.FatSectors} * geometry_.BytesPerSector;
}

std::uint64_t TFatTable::CopyOffset(std::uint32_t copy) const {
    return geometry_.VolumeOffset +
           (std::uint64_t{geometry_.FirstFatSector} + std::uint64_t{copy} * geometry_.FatSectors) *
               geometry_.BytesPerSector;
}

std::uint64_t TFatTable::EntryOffset(std::uint32_t cluster) const {
    switch (geometry_.Type) {
    case TFatType::Fat12:
        return std::uint64_t{cluster} + cluster / 2;
    case TFatType::Fat16:
        return std::uint64_t{cluster} * 2;
    case TFatType::Fat32:
        break;
    }
    return std::uint64_t{cluster} * 4;
}

std::uint32_t TFatTable::EndOfChain() const {
    switch (geometry_.Type) {
    case TFatType::Fat12:
        return kFat12Mask;
    case TFatType::Fat16:
        return kFat16Mask;
    case TFatType::Fat32:
        break;
    }
    return kFat32Mask;
}

bool TFatTable::IsBad(std::uint32_t value) const {
    switch (geometry_.Type) {
    case TFatType::Fat12:
        return value == kFat12Bad;
    case TFatType::Fat16:
        return value == kFat16Bad;
    case TFatType::Fat32:
        break;
    }
    return value == kFat32Bad;
}

bool TFatTable::IsEndOfChain(std::uint32_t value) const {
    return value > EndOfChain() - 8 && value <= EndOfChain();
}

std::error_code TFatTable::Block(std::uint64_t offset, TBlock*& block) const {
    const std::uint64_t start = offset - offset % blockBytes_;
    if (auto found = blocks_.find(start); found != blocks_.end()) {
        block = &found->second;
        return {};
    }
    if (blocks_.size() >= kMaxCachedBlocks) {
        // Only a block with nothing waiting to be written may go.
        auto clean = std::find_if(blocks_.begin(), blocks_.end(), [](const auto& cached) {
            return std::find(cached.second.DirtySectors.begin(), cached.second.DirtySectors.end(),
                             true) == cached.second.DirtySectors.end();
        });
        if (clean != blocks_.end())
            blocks_.erase(clean);
    }
    TBlock fresh;
    fresh.Bytes.resize(std::min(blockBytes_, FatBytes() - start));
    fresh.DirtySectors.assign(fresh.Bytes.size() / geometry_.BytesPerSector, false);
    if (std::error_code error = disk_.Read(CopyOffset(geometry_.ActiveFat) + start, fresh.Bytes))
        return error;
    block = &blocks_.emplace(start, std::move(fresh)).first->second;
    return {};
}

std::error_code TFatTable::GetByte(std::uint64_t offset, std::uint8_t& byte) const {
    TBlock* block = nullptr;
    if (std::error_code error = Block(offset, block))
        return error;
    byte = static_cast<std::uint8_t>(block->Bytes[offset % blockBytes_]);
    return {};
}

std::error_code TFatTable::SetByte(std::uint64_t offset, std::uint8_t byte) {
    TBlock* block = nullptr;
    if (std::error_code error = Block(offset, block))
        return error;
    const std::uint64_t within = offset % blockBytes_;
    block->Bytes[within] = static_cast<char>(byte);
    block->DirtySectors[within / geometry_.BytesPerSector] = true;
    return {};
}

std::error_code TFatTable::Get(std::uint32_t cluster, std::uint32_t& value) const {
    if (cluster - 2 >= geometry_.ClusterCount && cluster >= 2)
        return std::make_error_code(std::errc::invalid_argument);
    const std::uint64_t at = EntryOffset(cluster);
    // A FAT12 entry is 12 bits of two bytes, which may lie in two sectors.
    const std::size_t width = geometry_.Type == TFatType::Fat32 ? 4 : 2;
    value = 0;
    for (std::size_t i = width; i-- > 0;) {
        std::uint8_t byte = 0;
        if (std::error_code error = GetByte(at + i, byte))
            return error;
        value = (value << 8) | byte;
    }
    switch (geometry_.Type) {
    case TFatType::Fat12:
        value = (cluster & 1) ? value >> 4 : value & kFat12Mask;
        break;
    case TFatType::Fat16:
        break;
    case TFatType::Fat32:
        value &= kFat32Mask;
        break;
    }
    return {};
}

std::error_code TFatTable::Set(std::uint32_t cluster, std::uint32_t value) {
    if (cluster - 2 >= geometry_.ClusterCount && cluster >= 2)
        return std::make_error_code(std::errc::invalid_argument);
    const std::uint64_t at = EntryOffset(cluster);
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    std::error_code error;
    switch (geometry_.Type) {
    case TFatType::Fat12:
        if ((error = GetByte(at, low)) || (error = GetByte(at + 1, high)))
            return error;
        if (cluster & 1) {
            low = static_cast<std::uint8_t>((low & 0x0F) | ((value << 4) & 0xF0));
            high = static_cast<std::uint8_t>((value >> 4) & 0xFF);
        } else {
            low = static_cast<std::uint8_t>(value & 0xFF);
            high = static_cast<std::uint8_t>((high & 0xF0) | ((value >> 8) & 0x0F));
        }
        if ((error = SetByte(at, low)) || (error = SetByte(at + 1, high)))
            return error;
        return {};
    case TFatType::Fat16:
        if ((error = SetByte(at, static_cast<std::uint8_t>(value & 0xFF))) ||
            (error = SetByte(at + 1, static_cast<std::uint8_t>((value >> 8) & 0xFF))))
            return error;
        return {};
    case TFatType::Fat32:
        break;
    }
    // FAT32's top four bits are reserved: they keep whatever they hold.
    std::uint8_t top = 0;
    if ((error = GetByte(at + 3, top)))
        return error;
    const std::uint32_t kept = (std::uint32_t{top} << 24 & ~kFat32Mask) | (value & kFat32Mask);
    for (std::uint64_t i = 0; i < 4; ++i)
        if ((error = SetByte(at + i, static_cast<std::uint8_t>((kept >> (8 * i)) & 0xFF))))
            return error;
    return {};
}

std::error_code TFatTable::Commit() {
    // The changed sectors, by their number in the FAT.
    std::vector<std::uint64_t> sectors;
    for (const auto& [start, block] : blocks_)
        for (std::size_t i = 0; i < block.DirtySectors.size(); ++i)
            if (block.DirtySectors[i])
                sectors.push_back(start / geometry_.BytesPerSector + i);
    if (sectors.empty())
        return {};
    // Runs of consecutive sectors, each written at once, in ascending order.
    struct TRun {
        std::uint64_t First;
        std::uint64_t Count;
    };
    std::vector<TRun> runs;
    for (std::uint64_t sector : sectors) {
        if (!runs.empty() && runs.back().First + runs.back().Count == sector)
            ++runs.back().Count;
        else
            runs.push_back({sector, 1});
    }

    std::vector<char> bytes;
    for (std::uint32_t copy : KeptCopies()) {
        for (const TRun& run : runs) {
            bytes.clear();
            for (std::uint64_t sector = run.First; sector < run.First + run.Count; ++sector) {
                const std::uint64_t at = sector * geometry_.BytesPerSector;
                const TBlock& block = blocks_.at(at - at % blockBytes_);
                const auto from =
                    block.Bytes.begin() + static_cast<std::ptrdiff_t>(at % blockBytes_);
                bytes.insert(bytes.end(), from, from + geometry_.BytesPerSector);
            }
            ++writes_;
            if (std::error_code error =
                    disk_.Write(CopyOffset(copy) + run.First * geometry_.BytesPerSector, bytes)) {
                Discard();
                return error;
            }
        }
    }
    for (auto& [start, block] : blocks_)
        std::fill(block.DirtySectors.begin(), block.DirtySectors.end(), false);
    return {};
}

void TFatTable::Discard() const {
    blocks_.clear();
}

std::error_code TFatTable::FindFree(std::uint32_t count, std::uint32_t hint,
                                    std::vector<std::uint32_t>& found) const {
    found.clear();
    const std::uint32_t first = IsDataCluster(hint) ? hint : 2;
    const std::uint32_t total = geometry_.ClusterCount;
    for (std::uint32_t step = 0; step < total && found.size() < count; ++step) {
        const std::uint32_t cluster = 2 + (first - 2 + step) % total;
        std::uint32_t value = 0;
        if (std::error_code error = Get(cluster, value))
            return error;
        if (value == 0)
            found.push_back(cluster);
    }
    if (found.size() < count)
        return std::make_error_code(std::errc::no_space_on_device);
    std::sort(found.begin(), found.end());
    return {};
}

std::vector<std::uint32_t> TFatTable::KeptCopies() const {
    std::vector<std::uint32_t> copies;
    for (std::uint32_t copy = 0; copy < geometry_.FatCount; ++copy)
        if (geometry_.Mirrored || copy == geometry_.ActiveFat)
            copies.push_back(copy);
    return copies;
}

std::uint32_t TFatTable::Value(std::uint32_t stored) const {
    return geometry_.Type == TFatType::Fat32 ? stored & kFat32Mask : stored;
}

std::pair<std::uint64_t, std::uint64_t> TFatTable::EntrySectors(std::uint32_t cluster) const {
    const std::uint64_t at = EntryOffset(cluster);
    const std::uint64_t width = geometry_.Type == TFatType::Fat32   ? 4
                                : geometry_.Type == TFatType::Fat16 ? 2
                                                                    : 2; // 12 bits over two bytes
    return {at / geometry_.BytesPerSector, (at + width - 1) / geometry_.BytesPerSector};
}

namespace {

// Where an entry's bytes start in a FAT of this type, and how many bytes
// are read for it (a FAT12 entry is 12 bits of two bytes).
std::uint64_t EntryStart(TFatType type, std::uint64_t cluster) {
    switch (type) {
    case TFatType::Fat12:
        return cluster + cluster / 2;
    case TFatType::Fat16:
        return cluster * 2;
    case TFatType::Fat32:
        break;
    }
    return cluster * 4;
}

std::size_t EntryWidth(TFatType type) {
    return type == TFatType::Fat32 ? 4 : 2;
}

} // namespace

bool TFatCopy::SameRange(const TFatCopy& other, std::uint32_t first, std::uint32_t last) const {
    const std::uint64_t from = EntryStart(type_, first);
    const std::uint64_t to = EntryStart(type_, last - 1) + EntryWidth(type_);
    return std::equal(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(to),
                      other.bytes_.begin() + static_cast<std::ptrdiff_t>(from));
}

std::error_code TFatTable::ReadCopy(std::uint32_t copy, TFatCopy& entries) const {
    entries.type_ = geometry_.Type;
    entries.count_ = geometry_.ClusterCount + 2;
    entries.bytes_.resize(EntryStart(geometry_.Type, entries.count_ - 1) +
                          EntryWidth(geometry_.Type));
    return disk_.Read(CopyOffset(copy), entries.bytes_);
}

} // namespace quorbin
