// The page has no QEMU to start: a format only QEMU reads is refused, in
// the words the Windows program uses for it, naming what to convert it to.
#include "qemu_view.h"

#include <string_view>

namespace quorbin {

std::variant<std::shared_ptr<TQemuView>, std::string>
TQemuView::Start(const std::string& /*image*/, const std::string& imageName, TImageFormat format,
                 TImageAccess /*access*/, const TQemuViewLimits& /*limits*/,
                 const std::string& /*daemon*/) {
    return imageName + " is a " + std::string(FormatName(format)) +
           " image, which this program opens only on Linux, through QEMU: convert it to a raw "
           "image, a VHD or a VDI (qemu-img convert -O raw, -O vpc or -O vdi)";
}

TQemuView::~TQemuView() = default;

} // namespace quorbin
