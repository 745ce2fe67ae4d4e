// The image held on Windows by the share mode of its open: others may read
// it, none may write it, and the open fails while another program has it
// open for writing.
#include "image_lock.h"

#include <windows.h>

namespace quorbin {

std::variant<std::shared_ptr<TImageLock>, std::string>
TImageLock::Take(const std::filesystem::path& image, const std::string& imageName,
                 TImageAccess access, std::chrono::milliseconds /*wait: see the header*/) {
    TOpenFile file;
    TOpenOptions options;
    options.Access = access == TImageAccess::ReadWrite ? TFileAccess::ReadWrite : TFileAccess::Read;
    options.Sharing = TFileSharing::ReadOnly;
    options.RegularOnly = true;
    if (std::error_code error = file.Open(image, options)) {
        if (error.category() == std::system_category() &&
            (error.value() == ERROR_SHARING_VIOLATION || error.value() == ERROR_LOCK_VIOLATION))
            return InUseMessage(imageName);
        return "Unable to open " + imageName +
               (access == TImageAccess::ReadWrite ? " for writing: " : " for reading: ") +
               error.message();
    }
    return std::shared_ptr<TImageLock>(new TImageLock(TOpenFile(), std::move(file), access));
}

} // namespace quorbin
