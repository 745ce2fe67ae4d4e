// The image held while the page edits it. The browser lends the page the
// user's file and shows it no other program: neither an emulator that has
// the image open nor another tab can be seen or kept out, so the image is
// only opened here, and the page's help says to close the emulator first.
// One page edits one image at a time, so no turn among Quorbins is needed.
#include "image_lock.h"

namespace quorbin {

std::variant<std::shared_ptr<TImageLock>, std::string>
TImageLock::Take(const std::filesystem::path& image, const std::string& imageName,
                 TImageAccess access, std::chrono::milliseconds /*wait*/) {
    TOpenFile file;
    TOpenOptions options;
    options.Access = access == TImageAccess::ReadWrite ? TFileAccess::ReadWrite : TFileAccess::Read;
    options.RegularOnly = true;
    if (std::error_code error = file.Open(image, options))
        return "Unable to open " + imageName +
               (access == TImageAccess::ReadWrite ? " for writing: " : " for reading: ") +
               error.message();
    return std::shared_ptr<TImageLock>(new TImageLock(TOpenFile(), std::move(file), access));
}

std::variant<std::shared_ptr<TImageLock>, std::string>
TImageLock::TakeForQemu(const std::filesystem::path& /*image*/, const std::string& /*imageName*/,
                        TImageAccess access, std::chrono::milliseconds /*wait*/) {
    // Nothing to hold: QEMU cannot run in the page, and its view refuses.
    return std::shared_ptr<TImageLock>(new TImageLock(TOpenFile(), TOpenFile(), access));
}

} // namespace quorbin
