#include "fat_volume_properties.h"

#include "fat_file_system.h"
#include "fat_tree_reader.h"
#include "file_services.h"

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
    std::string Image() const { return bytes_.substr(kGuardBytes); }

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

// What the rest of the tree must keep, checked with the test's own reader
// (fat_tree_reader.h), apart from the layer:
//
// - An image written to at all holds the new MSDOS.SYS, read through
//   every FAT copy the layer writes (all of them, or FAT32's active one
//   when mirroring is off).
// - Every other file and folder that the reader could read before reads
//   back the same, and no new one appears in a folder that could be read.
//   The store's own files in the root are left out: MSDOS.SYS, MSDOS.BAK
//   and MSDOS.INI, and after the next start's clean-up its leftovers
//   (~QB?????.TMP, ~MSDOS.SYS and the like), which it removes by design.
// - Through each FAT copy when the copies held the same bytes before;
//   otherwise only through the active one: a save writes the sectors it
//   changes from the active copy into the others, so what a differing
//   copy said of other files before is not kept, nor meant to be.
// - A file or folder the reader could not read before (its chain broken,
//   looping, past the volume) is not looked at afterwards: what a damaged
//   chain reads is no promise. Where the reader cannot list the volume at
//   all (no geometry to read by, or a root it cannot read), nothing may
//   have been written. Where the tree is bigger than the reader's bounds,
//   only the other properties hold.
struct TTreeBefore {
    std::string Image;
    TFatCopies Copies;
    std::vector<TTreeListing> Listings; // by FAT copy
};

TTreeBefore ListBefore(std::string image) {
    TTreeBefore before;
    before.Copies = ReadFatCopies(image);
    for (unsigned copy = 0; copy < before.Copies.Count; ++copy)
        before.Listings.push_back(ListTree(image, copy));
    before.Image = std::move(image);
    return before;
}

bool IsStoreFile(const std::string& path, bool afterCleanUp) {
    if (path.find('/') != std::string::npos)
        return false;
    const std::string name = path.substr(0, path.find('#'));
    for (std::string_view own : {"MSDOS.SYS", "MSDOS.BAK", "MSDOS.INI"})
        if (name == own || (afterCleanUp && name == "~" + std::string(own)))
            return true;
    return afterCleanUp && IsTemporaryFileName(name);
}

std::string TreeProblem(const TTreeBefore& before, const std::string& image,
                        const std::string* savedText, bool afterCleanUp, const char* when) {
    if (image == before.Image)
        return {};
    const std::string prefix = std::string(when) + ": ";
    if (!before.Copies.Known)
        return prefix + "an image without a geometry to read by was written";
    for (unsigned copy = 0; copy < before.Copies.Count; ++copy) {
        const std::string through = " (through FAT copy " + std::to_string(copy + 1) + ")";
        const bool written = before.Copies.Mirrored || copy == before.Copies.Active;
        const bool kept = before.Copies.Equal || copy == before.Copies.Active;
        if (!written && !kept)
            continue;
        const TTreeListing& was = before.Listings[copy];
        if (!was.Listed)
            return prefix + "a volume whose root cannot be read was written" + through;
        const TTreeListing now = ListTree(image, copy);
        if (!now.Listed)
            return prefix + "the root can no longer be read" + through;
        if (savedText && written) {
            auto system = now.Entries.find("MSDOS.SYS");
            if (system == now.Entries.end() || system->second.Folder || !system->second.Readable ||
                system->second.Bytes != *savedText)
                return prefix + "MSDOS.SYS does not hold the new text" + through;
        }
        if (!kept || !was.Complete || !now.Complete)
            continue;
        for (const auto& [path, entry] : was.Entries) {
            if (!entry.Readable || IsStoreFile(path, afterCleanUp))
                continue;
            auto after = now.Entries.find(path);
            if (after == now.Entries.end())
                return prefix + path + " is gone" + through;
            if (after->second.Folder != entry.Folder || !after->second.Readable ||
                after->second.Bytes != entry.Bytes)
                return prefix + path + " changed" + through;
        }
        for (const auto& [path, entry] : now.Entries) {
            if (was.Entries.count(path) || IsStoreFile(path, afterCleanUp))
                continue;
            const std::size_t slash = path.rfind('/');
            auto parent = slash == std::string::npos ? was.Entries.end()
                                                     : was.Entries.find(path.substr(0, slash));
            const bool parentReadable = slash == std::string::npos ||
                                        (parent != was.Entries.end() && parent->second.Readable);
            if (parentReadable)
                return prefix + path + " appeared" + through;
        }
    }
    return {};
}

} // namespace

std::string FatVolumeProblem(std::string_view image) {
    TGuardedDisk disk(image);
    auto opened = TFatFileSystem::Open(disk, kGuardBytes, "the fuzzed image");
    if (const std::string* refusal = std::get_if<std::string>(&opened)) {
        if (refusal->empty() || refusal->find('\n') != std::string::npos)
            return "a refusal must be one line: '" + *refusal + "'";
        return disk.Outside();
    }
    TFatFileSystem& files = *std::get<std::unique_ptr<TFatFileSystem>>(opened);
    const TTreeBefore tree = ListBefore(disk.Image());

    (void)files.RootNames();
    const TFileRead before = files.Read("MSDOS.SYS");
    (void)files.ReadAttributes("MSDOS.SYS");
    if (disk.Writes() != 0)
        return "reading wrote to the disk";

    // A text that spans clusters of any size the image may give.
    std::string text;
    for (std::size_t line = 0; text.size() < 700 + image.size() % 1500; ++line)
        text += "[Options]\r\nBootGUI=" + std::to_string(line) + "\r\n";
    const std::string_view pieces[] = {std::string_view(text).substr(0, 11),
                                       std::string_view(text).substr(11)};
    const bool saved = !files.Replace("MSDOS.SYS", pieces, TFlush::Yes);
    if (std::string problem = TreeProblem(tree, disk.Image(), &text, false, "after the save");
        !problem.empty())
        return problem;
    if (saved) {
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
    if (!disk.Outside().empty())
        return disk.Outside();
    return TreeProblem(tree, disk.Image(), saved ? &text : nullptr, true, "after the clean-up");
}

} // namespace quorbin::fuzz
