// The page's refusal of a VMDK kept in several files.
#include "vmdk_other_files.h"

#include "vmdk_descriptor.h"

#include <fstream>
#include <iterator>
#include <string_view>

namespace quorbin {

namespace {

// The first bytes of a sparse extent, whose descriptor (if any) is
// embedded and names the file itself.
constexpr std::string_view kSparseMagics[] = {"KDMV", "COWD"};

} // namespace

std::optional<std::string> VmdkOtherFilesRefusal(const std::filesystem::path& image) {
    std::ifstream in(image, std::ios::binary);
    std::string text;
    text.resize(kMaxVmdkDescriptorBytes);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    for (std::string_view magic : kSparseMagics)
        if (text.starts_with(magic))
            return std::nullopt;
    // Not a descriptor of its own: the desktop program's look says what the
    // file is, in its own words.
    auto parsed = ParseVmdkDescriptor(text);
    const auto* descriptor = std::get_if<TVmdkDescriptor>(&parsed);
    if (!descriptor)
        return std::nullopt;
    const std::string own = image.filename().string();
    for (const TVmdkExtentLine& extent : descriptor->Extents) {
        if (extent.FileName.empty() || extent.FileName == own)
            continue;
        return "'" + own + "' keeps its disk in other files, first '" + extent.FileName +
               "', and the page is given one file only. Open '" + own +
               "' with the desktop program, or convert it to one file (qemu-img convert -O vmdk '" +
               own + "' one.vmdk) and open that here.";
    }
    return std::nullopt;
}

} // namespace quorbin
