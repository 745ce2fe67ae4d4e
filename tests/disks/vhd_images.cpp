/*
 * Builds VHD images in memory as byte strings and repairs or checks their checksums. Fields are
 * written big-endian in place, and the checksum is computed last because it covers the other bytes
 * of its structure. A test that alters a footer or dynamic header field therefore calls
 * ResumFooter or ResumHeader afterwards, unless a wrong checksum is what it wants.
 */
#include "vhd_images.h"

namespace quorbin::test {

namespace {

constexpr std::size_t kFooterBytes = 512;
constexpr std::size_t kHeaderBytes = 1024;

// Stores the one's complement of the byte sum, leaving out the checksum's own four bytes so that
// the old value has no effect and a second call changes nothing. A sum of 0x1234 is stored as
// 0xFFFFEDCB.
void Resum(std::string& file, std::size_t at, std::size_t length, std::size_t checksumAt) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        if (i < checksumAt || i >= checksumAt + 4)
            sum += static_cast<std::uint8_t>(file[at + i]);
    PutBig(file, at + checksumAt, ~sum & 0xFFFFFFFFu, 4);
}

// For 65536 bytes, 128 sectors over 64 a cylinder give 2 cylinders, so the geometry field holds
// 0x00020410.
std::string Footer(std::uint64_t diskSize, std::uint32_t diskType, std::uint64_t dataOffset) {
    std::string footer(kFooterBytes, '\0');
    footer.replace(0, 8, "conectix");
    PutBig(footer, 8, 2, 4);           // features: the reserved bit
    PutBig(footer, 12, 0x00010000, 4); // format version
    PutBig(footer, kFooterDataOffset, dataOffset, 8);
    footer.replace(28, 4, "test");   // creator application
    PutBig(footer, 40, diskSize, 8); // original size
    PutBig(footer, 48, diskSize, 8); // current size
    // The geometry agrees with the size (QEMU takes the disk's size from it
    // for creators it does not know): 4 heads of 16 sectors.
    PutBig(footer, 56, (diskSize / 512 / 64) << 16 | 4 << 8 | 16, 4);
    PutBig(footer, kFooterDiskType, diskType, 4);
    for (int i = 0; i < 16; ++i)
        footer[68 + i] = static_cast<char>(0x40 + i); // unique id
    Resum(footer, 0, kFooterBytes, kFooterChecksum);
    return footer;
}

} // namespace

void PutBig(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = width; i-- > 0;) {
        bytes[at + i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

std::uint64_t GetBig(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

void ResumFooter(std::string& file, std::size_t at) {
    Resum(file, at, kFooterBytes, kFooterChecksum);
}

void ResumHeader(std::string& file, std::size_t at) {
    Resum(file, at, kHeaderBytes, kHeaderChecksum);
}

// Recomputes the checksum on a copy and compares it with the one stored, so the file stays as it
// is. An empty file, or one not made of whole sectors, fails at once.
bool EndsInValidFooter(const std::string& file) {
    if (file.size() < kFooterBytes || file.size() % 512 != 0)
        return false;
    std::string footer = file.substr(file.size() - kFooterBytes);
    const std::string stored = footer.substr(kFooterChecksum, 4);
    ResumFooter(footer, 0);
    return footer.starts_with("conectix") && footer.substr(kFooterChecksum, 4) == stored;
}

// The pieces are appended in order, so the header lands at 512 and the table at 1536, which
// kHeaderAt and kTableAt must match. With 16 blocks the table pads to 512 bytes and the file is
// 2560 long.
std::string DynamicVhdFile(std::uint64_t diskSize, std::uint32_t blockSize) {
    const std::uint64_t blocks = (diskSize + blockSize - 1) / blockSize;
    const std::uint64_t tableBytes = (blocks * 4 + 511) / 512 * 512;
    const std::string footer = Footer(diskSize, 3, kHeaderAt);
    std::string file = footer;
    std::string header(kHeaderBytes, '\0');
    header.replace(0, 8, "cxsparse");
    PutBig(header, 8, 0xFFFFFFFFFFFFFFFFull, 8);
    PutBig(header, kHeaderTableOffset, kTableAt, 8);
    PutBig(header, 24, 0x00010000, 4);
    PutBig(header, kHeaderMaxEntries, blocks, 4);
    PutBig(header, kHeaderBlockSize, blockSize, 4);
    ResumHeader(header, 0);
    file += header;
    // All ones marks an entry whose block is not in the file.
    file += std::string(tableBytes, '\xFF');
    file += footer;
    return file;
}

std::string FixedVhdFile(const std::string& disk) {
    return disk + Footer(disk.size(), 2, 0xFFFFFFFFFFFFFFFFull);
}

} // namespace quorbin::test
