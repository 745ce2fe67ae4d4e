/*
 * Treats arbitrary bytes as a FAT volume, runs the file system through reads, saves, attribute
 * changes and removals, and returns the first broken promise as text, or an empty string. The
 * volume sits behind a guard in a memory disk that refuses and remembers accesses outside it. The
 * reads come first, while the write count must still be 0; each later step is checked by reading
 * back. An operation may fail on a damaged image, but one reported as done must have taken effect.
 */
#include "fat_volume_properties.h"

#include "fat_file_system.h"

#include <algorithm>
#include <vector>

namespace quorbin::fuzz {

namespace {

// Bytes before the volume that nothing may read or write.
constexpr std::uint64_t kGuardBytes = 512;
// Not compared afterwards: stray accesses are caught by their offsets, before a byte is copied.
constexpr char kGuardByte = '\x3C';

// The image after a guard; every access past the guard and within the end
// is allowed, anything else is recorded.
class TGuardedDisk : public TDisk {
public:
    explicit TGuardedDisk(std::string_view image)
        : bytes_(std::string(kGuardBytes, kGuardByte) + std::string(image)) {}

    std::uint64_t Size() const override { return bytes_.size(); }
    std::error_code Read(std::uint64_t offset, std::span<char> bytes) const override {
        if (!Inside(offset, bytes.size()))
            return std::make_error_code(std::errc::invalid_argument);
        std::copy_n(bytes_.data() + offset, bytes.size(), bytes.data());
        return {};
    }
    std::error_code Write(std::uint64_t offset, std::span<const char> bytes) override {
        // Counted before the range check, so even a refused write shows up as a write.
        ++writes_;
        if (!Inside(offset, bytes.size()))
            return std::make_error_code(std::errc::invalid_argument);
        std::copy(bytes.begin(), bytes.end(), bytes_.data() + offset);
        return {};
    }
    std::error_code Flush() override { return {}; }

    int Writes() const { return writes_; }
    const std::string& Outside() const { return outside_; }

private:
    bool Inside(std::uint64_t offset, std::size_t length) const {
        // Subtracting from the size instead of adding offset and length keeps a huge offset from
        // wrapping round into range. An empty access exactly at the end passes.
        if (offset >= kGuardBytes && offset <= bytes_.size() && length <= bytes_.size() - offset)
            return true;
        // Only the first stray access is kept, as later ones may just follow from it.
        if (outside_.empty())
            outside_ = "an access of " + std::to_string(length) + " bytes at " +
                       std::to_string(offset) + " lies outside the volume";
        return false;
    }

    std::string bytes_;
    int writes_ = 0;
    // Mutable because Read is const but must still record a stray access.
    mutable std::string outside_;
};

} // namespace

std::string FatVolumeProblem(std::string_view image) {
    TGuardedDisk disk(image);
    auto opened = TFatFileSystem::Open(disk, kGuardBytes, "the fuzzed image");
    if (const std::string* refusal = std::get_if<std::string>(&opened)) {
        if (refusal->empty() || refusal->find('\n') != std::string::npos)
            return "a refusal must be one line: '" + *refusal + "'";
        // Even a refused image must not have led to an access outside the volume.
        return disk.Outside();
    }
    TFatFileSystem& files = *std::get<std::unique_ptr<TFatFileSystem>>(opened);

    (void)files.RootNames();
    const TFileRead before = files.Read("MSDOS.SYS");
    (void)files.ReadAttributes("MSDOS.SYS");
    if (disk.Writes() != 0)
        return "reading wrote to the disk";

    // A text that spans clusters of any size the image may give.
    std::string text;
    // The length depends only on the image, so a replay does the same: 1000 bytes of image ask for
    // at least 1700 of text. The running number makes the blocks differ, so swapped clusters would
    // show.
    for (std::size_t line = 0; text.size() < 700 + image.size() % 1500; ++line)
        text += "[Options]\r\nBootGUI=" + std::to_string(line) + "\r\n";
    // The first piece is just the 11 bytes of "[Options]" and its line end, so the save has to
    // join pieces that end off any cluster boundary.
    const std::string_view pieces[] = {std::string_view(text).substr(0, 11),
                                       std::string_view(text).substr(11)};
    // A false result means success. On failure the old content is compared only if it could be
    // read before.
    if (!files.Replace("MSDOS.SYS", pieces, TFlush::Yes)) {
        const TFileRead after = files.Read("MSDOS.SYS");
        if (after.Result != TReadResult::Read || after.Bytes != text)
            return "a save reported done does not read back";
        const auto attributes = files.ReadAttributes("MSDOS.SYS");
        if (!std::holds_alternative<std::uint32_t>(attributes) ||
            (std::get<std::uint32_t>(attributes) & 0x20) == 0)
            return "a saved file lacks its archive bit";
    } else if (before.Result == TReadResult::Read &&
               files.Read("MSDOS.SYS").Bytes != before.Bytes) {
        return "a failed save changed the file";
    }
    if (!files.WriteAttributes("MSDOS.SYS", 0x27, TFlush::Yes)) {
        const auto attributes = files.ReadAttributes("MSDOS.SYS");
        // Only these bits are required; others may be set as well.
        if (!std::holds_alternative<std::uint32_t>(attributes) ||
            (std::get<std::uint32_t>(attributes) & 0x27) != 0x27)
            return "attributes written do not read back";
    }
    if (!files.Replace("MSDOS.INI", {}, TFlush::No) &&
        files.Read("MSDOS.INI").Result != TReadResult::Read)
        return "an empty file saved does not read back";
    const std::string_view names[] = {"MSDOS.SYS", "MSDOS.BAK", "MSDOS.INI"};
    (void)files.RemoveSaveLeftovers(names, TFlush::Yes);
    if (!files.Remove("MSDOS.INI", TFlush::No) &&
        files.Read("MSDOS.INI").Result != TReadResult::Missing)
        return "a removed file is still there";
    // Reported last, so it also covers stray accesses whose error the file system passed over in
    // the steps above.
    return disk.Outside();
}

} // namespace quorbin::fuzz
