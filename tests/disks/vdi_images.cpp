/*
 * Builds VDI images in memory as byte strings. Both builders start from one header sector, grow
 * the string with zeros to its final size, then fill the block map behind the header. PutLittle
 * overwrites bytes in place and never extends the string, so the growing has to come first.
 */
#include "vdi_images.h"

namespace quorbin::test {

namespace {

constexpr std::size_t kHeaderSector = 512;

// Rounds up, so a partly used last block counts: 10000 bytes in blocks of 4096 make 3.
std::uint64_t Blocks(std::uint64_t diskSize, std::uint32_t blockSize) {
    return (diskSize + blockSize - 1) / blockSize;
}

std::string Header(std::uint64_t diskSize, std::uint32_t blockSize, std::uint32_t type,
                   std::uint32_t allocated) {
    std::string header(kHeaderSector, '\0');
    header.replace(0, 27, "<<< Test VDI Disk Image >>>");
    PutLittle(header, kVdiSignatureField, 0xBEDA107F, 4);
    PutLittle(header, kVdiVersionField, 0x00010001, 4);
    PutLittle(header, kVdiHeaderSizeField, 0x180, 4);
    PutLittle(header, kVdiImageTypeField, type, 4);
    PutLittle(header, kVdiMapOffsetField, kVdiMapAt, 4);
    PutLittle(header, kVdiDataOffsetField, VdiDataAt(diskSize, blockSize), 4);
    PutLittle(header, 0x168, 512, 4); // the legacy geometry's sector size
    PutLittle(header, kVdiDiskSizeField, diskSize, 8);
    PutLittle(header, kVdiBlockSizeField, blockSize, 4);
    PutLittle(header, kVdiBlocksField, Blocks(diskSize, blockSize), 4);
    PutLittle(header, kVdiAllocatedField, allocated, 4);
    for (int i = 0; i < 16; ++i)
        header[0x188 + i] = static_cast<char>(0x40 + i); // the image's UUID
    return header;
}

} // namespace

// The map takes four bytes a block, padded to whole sectors: 16 blocks need 64 bytes, so data
// starts at 1024; 129 need 516 and push it to 1536.
std::uint64_t VdiDataAt(std::uint64_t diskSize, std::uint32_t blockSize) {
    const std::uint64_t mapBytes = Blocks(diskSize, blockSize) * 4;
    return kVdiMapAt + (mapBytes + 511) / 512 * 512;
}

std::string DynamicVdiFile(std::uint64_t diskSize, std::uint32_t blockSize) {
    std::string file = Header(diskSize, blockSize, 1, 0);
    file.resize(VdiDataAt(diskSize, blockSize), '\0');
    for (std::uint64_t block = 0; block < Blocks(diskSize, blockSize); ++block)
        PutLittle(file, kVdiMapAt + 4 * block, 0xFFFFFFFF, 4);
    return file;
}

std::string FixedVdiFile(std::uint64_t diskSize, std::uint32_t blockSize) {
    const std::uint64_t blocks = Blocks(diskSize, blockSize);
    std::string file = Header(diskSize, blockSize, 2, static_cast<std::uint32_t>(blocks));
    // The last block takes its full size even when the disk ends inside it.
    file.resize(VdiDataAt(diskSize, blockSize) + blocks * blockSize, '\0');
    for (std::uint64_t block = 0; block < blocks; ++block)
        PutLittle(file, kVdiMapAt + 4 * block, block, 4);
    return file;
}

// Lowest byte first: 0x180 at width 4 becomes 80 01 00 00. Bits above the width are dropped.
void PutLittle(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

std::uint64_t GetLittle(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    // Starts at the highest byte; the unsigned cast stops bytes from 0x80 up sign-extending into
    // the rest.
    for (int i = width; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

} // namespace quorbin::test
