#include "refusal_status.h"

#include "exit_status.h"
#include "image_disk.h"

#include <array>

namespace quorbin {

namespace {

// How the image layer words a refusal of an image that holds nothing to
// edit, after the image's or the partition's name. Every other refusal (it
// cannot be read or opened, is damaged, overlaps, is in use, QEMU failed)
// is of an image that was found but is out of reach. The command-line tests
// run one image of each kind, so that a new wording shows there.
constexpr std::array kNothingToEditWords = {
    std::string_view(" is not a disk image file"),
    std::string_view(" holds no "),              // MSDOS.SYS, in a partition or in any volume
    std::string_view(" has no partition "),      // no such number, or no table at all
    std::string_view(" is not a FAT partition"), // the partition named
    std::string_view(" is not a FAT disk: "),    // no FAT volume, no partition table
    std::string_view(" has a GPT partition table"),
    std::string_view(" image, which this program opens only on Linux"),
};

} // namespace

int StatusOfFileError(std::error_code cause) {
    return cause == std::errc::no_such_file_or_directory ? kExitNothingToEdit : kExitFileFailed;
}

int StatusOfImageRefusal(std::string_view refusal, const std::filesystem::path& image) {
    // Looked for after the image's name only, which may hold any words.
    const std::string name = QuotedImageName(image);
    const std::size_t named = refusal.rfind(name);
    const std::string_view words =
        named == std::string_view::npos ? refusal : refusal.substr(named + name.size());
    for (std::string_view nothing : kNothingToEditWords)
        if (words.find(nothing) != std::string_view::npos)
            return kExitNothingToEdit;
    return kExitFileFailed;
}

} // namespace quorbin
