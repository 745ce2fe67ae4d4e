// The store on test volumes, and their trees read back by mtools.
#include "volume_store.h"

#include "fat_file_system.h"
#include "fat_files.h"
#include "image_disk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace quorbin::test {

namespace fs = std::filesystem;

namespace {

// The volume's bytes where they lie, without a copy of tens of megabytes.
std::string_view VolumeView(TToolVolume& volume) {
    // Cuts 65536 guard bytes from each end: a 1024 KB volume lies in a disk of 1179648 bytes and
    // the view has 1048576. It points into the disk's string, so it must not outlive a change of
    // that string's size.
    return std::string_view(volume.Disk().Bytes())
        .substr(volume.Offset(), volume.Disk().Bytes().size() - 2 * TToolVolume::kGuardBytes);
}

// In one read: an image is tens of megabytes.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(fs::file_size(path), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size()))
        ADD_FAILURE() << "cannot read " << path;
    // A failed read has been reported but does not stop the test; the caller still gets a string
    // of the file's full length.
    return bytes;
}

} // namespace

// The path is built from the scratch folder, so that member has to be initialised first.
TVolumeImageFile::TVolumeImageFile(TToolVolume& volume)
    : volume_(volume), path_(scratch_ / "volume.img") {
    // A sparse file with only the blocks that hold anything: a FAT32 volume
    // is tens of megabytes, nearly all of them zeros.
    constexpr std::size_t kBlock = 64 * 1024;
    const std::string_view bytes = VolumeView(volume);
    const std::string zeros(kBlock, '\0');
    // The file must exist before it can be resized, and opening for both reading and writing does
    // not create one.
    WriteBytes(path_, "");
    fs::resize_file(path_, bytes.size());
    // Opening for reading too keeps the length just set; output alone would truncate the file.
    std::fstream out(path_, std::ios::binary | std::ios::in | std::ios::out);
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        const std::string_view block = bytes.substr(at, kBlock);
        // The last block may be shorter, so the zeros are cut to its length. Skipped blocks read
        // back as zeros.
        if (block == std::string_view(zeros).substr(0, block.size()))
            continue;
        out.seekp(static_cast<std::streamoff>(at));
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    // Stream errors stick, so one test here also catches a failed open.
    if (!out)
        ADD_FAILURE() << "cannot write " << path_;
}

std::string TVolumeImageFile::Bytes() const {
    return ReadWhole(path_);
}

std::variant<TBootStore, std::string> TVolumeImageFile::OpenStore(TImageAccess access) const {
    auto opened = OpenDiskImage(path_, std::nullopt, access, kSystemFileName);
    if (std::string* refusal = std::get_if<std::string>(&opened))
        return std::move(*refusal);
    return TBootStore(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
}

bool TVolumeImageFile::HoldsTheVolume() const {
    return Bytes() == VolumeView(volume_);
}

void TVolumeImageFile::ReadBack() {
    const std::string bytes = Bytes();
    // The replacement below must be of equal length, or the guard bytes after the volume would
    // move.
    ASSERT_EQ(bytes.size(), VolumeView(volume_).size()) << "the image changed its length";
    volume_.Disk().Bytes().replace(volume_.Offset(), bytes.size(), bytes);
}

// The given disk must hold the volume at the same offset as the test volume, whose offset is used
// to open it.
TBootStore StoreOverDisk(TToolVolume& volume, std::unique_ptr<TDisk> disk) {
    constexpr const char* kWhere = "the test volume";
    auto image = std::make_shared<TImageDisk>();
    image->Disk = std::move(disk);
    auto opened = TFatFileSystem::Open(*image->Disk, volume.Offset(), kWhere);
    if (std::string* refusal = std::get_if<std::string>(&opened)) {
        ADD_FAILURE() << *refusal;
        // A recorded failure alone would let the function run on with no file system to build a
        // store from.
        throw std::runtime_error(*refusal);
    }
    return TBootStore(std::make_unique<TFatFiles>(
        image, std::move(std::get<std::unique_ptr<TFatFileSystem>>(opened)), kWhere));
}

// Keys are paths relative to the root with forward slashes, such as SUB/FILE.TXT. Only regular
// files count, so an empty folder leaves no trace.
std::map<std::string, std::string> ReadTree(TToolVolume& volume) {
    TScratchFolder copies;
    volume.MtoolsReading("mcopy", {"-s", "-n", "::/*", copies.Path().string() + "/"});
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(copies.Path()))
        if (entry.is_regular_file())
            tree[fs::relative(entry.path(), copies.Path()).generic_string()] =
                ReadBytes(entry.path());
    return tree;
}

} // namespace quorbin::test
