// Choosing the container of an image and opening the disk inside it.
#include "image_disk.h"

#include "container_file.h"
#include "file_disk.h"
#include "lacked_feature.h"
#include "qcow2_disk.h"
#include "vdi_disk.h"
#include "vhd_disk.h"
#include "vmdk_disk.h"

#ifndef _WIN32
#include "qemu_view.h"
#endif

#include <algorithm>
#include <optional>
#include <vector>

namespace quorbin {

namespace {

// The opener of the extent files a VMDK's descriptor names: plain file names
// in the image's own folder only, never the image itself, each opened with
// the image's access and held as the image is, for as long as the disk
// keeps the file.
TVmdkExtentOpener ExtentOpenerOf(const std::filesystem::path& image, TImageAccess access,
                                 std::chrono::milliseconds wait) {
    return
        [image, access, wait](
            const std::string& name) -> std::variant<std::shared_ptr<TContainerFile>, std::string> {
            const std::string extentName = "'" + name + "'";
            if (!IsPlainVmdkFileName(name))
                return "it names the extent file " + extentName +
                       ", which is not a plain file name in its own folder";
            const std::filesystem::path path = image.parent_path() / name;
            std::error_code unknown;
            if (std::filesystem::equivalent(path, image, unknown))
                return "it names itself as its extent " + extentName;
            auto taken = TImageLock::Take(path, QuotedImageName(path), access, wait);
            if (std::string* refused = std::get_if<std::string>(&taken))
                return "its extent " + extentName + " cannot be opened: " + *refused;
            std::shared_ptr<TImageLock> lock = std::get<std::shared_ptr<TImageLock>>(taken);
            return std::make_shared<TOpenContainerFile>(
                std::shared_ptr<const TOpenFile>(lock, &lock->File()));
        };
}

// The disk of a raw, VHD, VDI, qcow2 or VMDK image, read by this program from the
// locked file.
std::variant<TImageDisk, std::string>
OpenOwnFormat(const std::filesystem::path& image, const std::string& imageName, TImageAccess access,
              std::chrono::milliseconds wait, const TParentOpener& openParent) {
    auto taken = TImageLock::Take(image, imageName, access, wait);
    if (std::string* refused = std::get_if<std::string>(&taken))
        return std::move(*refused);
    std::shared_ptr<TImageLock> lock = std::get<std::shared_ptr<TImageLock>>(taken);
    // The format again, from the file now held: the one looked at before
    // the lock may have been replaced since.
    auto format = ReadImageFormat(lock->File());
    if (std::error_code* error = std::get_if<std::error_code>(&format))
        return "Unable to read " + imageName + ": " + error->message();
    auto file =
        std::make_shared<TOpenContainerFile>(std::shared_ptr<const TOpenFile>(lock, &lock->File()));
    TImageDisk opened;
    opened.Format = std::get<TImageFormat>(format);
    opened.KeepAlive = lock;
    // A container of the engines': the disk inside it, or what is wrong
    // with it, to follow the name of what it was opened as.
    std::variant<std::unique_ptr<TDisk>, std::string> disk;
    const char* openedAs = "";
    switch (opened.Format) {
    case TImageFormat::Raw: {
        std::uint64_t size = 0;
        if (std::error_code error = file->Size(size))
            return "Unable to read " + imageName + ": " + error.message();
        opened.Disk = std::make_unique<TFileDisk>(file, 0, size);
        return opened;
    }
    case TImageFormat::FixedVhd:
    case TImageFormat::DynamicVhd:
        disk = OpenVhdDisk(file);
        openedAs = "a VHD";
        break;
    case TImageFormat::Vdi:
        disk = OpenVdiDisk(file);
        openedAs = "a VDI";
        break;
    case TImageFormat::Qcow2:
        disk = OpenQcow2Disk(file, openParent);
        openedAs = "a qcow2 image";
        break;
    case TImageFormat::Vmdk:
        disk = OpenVmdkDisk(file, ExtentOpenerOf(image, access, wait), openParent);
        openedAs = "a VMDK";
        break;
    default:
        return imageName + " changed its format while it was being opened";
    }
    if (std::string* problem = std::get_if<std::string>(&disk))
        return imageName + " cannot be opened as " + openedAs + ": " + *problem;
    opened.Disk = std::move(std::get<std::unique_ptr<TDisk>>(disk));
    // Refused before anything is written, rather than at the save; the
    // check of every cluster's references only for writing.
    if (opened.Format == TImageFormat::Qcow2 && access == TImageAccess::ReadWrite)
        if (std::optional<std::string> refusal = PrepareQcow2Writing(*opened.Disk))
            return imageName + " can only be read: " + *refusal;
    return opened;
}

#ifndef _WIN32
// The engines that tell a feature they lack from damage, and so leave such
// an image to QEMU's view here.
struct TEngineFallback {
    TImageFormat Format;
    TLackedFeatureQuery Lacked;
    TDamageBeforeQemuCheck DamageBeforeQemu; // for a Checkable feature
};
constexpr TEngineFallback kEngineFallbacks[] = {
    {TImageFormat::Qcow2, Qcow2LackedFeature, Qcow2DamageBeforeQemu},
    {TImageFormat::Vmdk, VmdkLackedFeature, nullptr}, // nothing Checkable
};

const TEngineFallback* FallbackOf(TImageFormat format) {
    for (const TEngineFallback& fallback : kEngineFallbacks)
        if (fallback.Format == format)
            return &fallback;
    return nullptr;
}

// QEMU's view of an image and our turn on it. The view goes first: the
// daemon has ended, and let the image go, before the next Quorbin's turn.
struct TQemuHold {
    std::shared_ptr<TImageLock> Lock;
    std::shared_ptr<TQemuView> View;
};
#endif

} // namespace

std::string QuotedImageName(const std::filesystem::path& image) {
    std::string text = "'";
    text += image.string();
    text += "'";
    return text;
}

std::variant<TImageFormat, std::error_code> ReadImageFormat(const TOpenFile& file) {
    std::uint64_t size = 0;
    if (std::error_code error = file.Size(size))
        return error;
    // A file shorter than a sector is read only as far as it goes.
    std::string first(static_cast<std::size_t>(std::min<std::uint64_t>(size, kSectorSize)), '\0');
    if (std::error_code error = file.ReadAt(0, first))
        return error;
    std::string last;
    // Both ends matter because a VHD has its footer in the last sector. The test keeps the
    // subtraction from wrapping below zero; a smaller file passes an empty `last`, and one of
    // exactly a sector passes the same bytes twice.
    if (size >= kSectorSize) {
        last.resize(kSectorSize);
        if (std::error_code error = file.ReadAt(size - kSectorSize, last))
            return error;
    }
    return DetectImageFormat(first, last);
}

namespace {

constexpr const char* kOwnFormatTargets =
    "convert it to a raw image, a VHD, a VDI, a qcow2 image or a VMDK (qemu-img convert -O raw, "
    "-O vpc, -O vdi, -O qcow2 or -O vmdk)";

} // namespace

std::string ForeignFormatRefusal(TImageFormat format, const std::string& imageName) {
    return imageName + " is a " + std::string(FormatName(format)) +
           " image, which this program opens only on Linux, through QEMU: " + kOwnFormatTargets;
}

namespace {

// The images of a chain of parents, from the one opened to the deepest parent
// opened so far.
using TImageChain = std::vector<std::filesystem::path>;

std::variant<TImageDisk, std::string> OpenImageDiskAt(const std::filesystem::path& image,
                                                      TImageAccess access,
                                                      std::chrono::milliseconds wait,
                                                      const TImageChain& chain);

TParentOpener ChainParentOpener(const TImageChain& chain, std::chrono::milliseconds wait) {
    return [chain, wait](
               const std::string& name) -> std::variant<std::shared_ptr<const TDisk>, std::string> {
        const std::filesystem::path& child = chain.back();
        const std::string childName = QuotedImageName(child);
        if (name.empty())
            return childName + " names a parent image with an empty name";
        std::filesystem::path parent(name);
        if (parent.is_relative())
            parent = child.parent_path() / parent;
        // Found by the file, whatever path names it, and before the parent's
        // lock is asked for: an image of the chain holds its own.
        for (const std::filesystem::path& below : chain) {
            std::error_code unknown;
            if (std::filesystem::equivalent(parent, below, unknown))
                return childName + " names " + QuotedImageName(parent) +
                       " as its parent, which is itself or one of its children: its chain of "
                       "parents loops";
        }
        if (chain.size() > static_cast<std::size_t>(kMaxImageParents))
            return childName + " lies under more than " + std::to_string(kMaxImageParents) +
                   " parent images";
        TImageChain longer = chain;
        longer.push_back(parent);
        auto opened = OpenImageDiskAt(parent, TImageAccess::Read, wait, longer);
        if (std::string* refused = std::get_if<std::string>(&opened))
            return "The parent image of " + childName + " cannot be opened: " + *refused;
        // The disk shares the life of everything that holds the parent.
        auto held = std::make_shared<TImageDisk>(std::move(std::get<TImageDisk>(opened)));
        return std::shared_ptr<const TDisk>(held, held->Disk.get());
    };
}

} // namespace

TParentOpener ParentOpenerOf(const std::filesystem::path& child, std::chrono::milliseconds wait) {
    return ChainParentOpener({child}, wait);
}

std::variant<TImageDisk, std::string> OpenImageDisk(const std::filesystem::path& image,
                                                    TImageAccess access,
                                                    std::chrono::milliseconds wait) {
    return OpenImageDiskAt(image, access, wait, {image});
}

namespace {

std::variant<TImageDisk, std::string> OpenImageDiskAt(const std::filesystem::path& image,
                                                      TImageAccess access,
                                                      std::chrono::milliseconds wait,
                                                      const TImageChain& chain) {
    const std::string imageName = QuotedImageName(image);
    TOpenFile look;
    TOpenOptions options;
    options.RegularOnly = true;
    if (std::error_code error = look.Open(image, options))
        return "Unable to open " + imageName + ": " + error.message();
    auto format = ReadImageFormat(look);
    if (std::error_code* error = std::get_if<std::error_code>(&format))
        return "Unable to read " + imageName + ": " + error->message();
    const TImageFormat found = std::get<TImageFormat>(format);
    // A streamOptimized VMDK's grains are compressed, to be read only, here
    // as by QEMU.
    if (found == TImageFormat::Vmdk) {
        std::string first(kSectorSize, '\0');
        if (std::error_code error = look.ReadAt(0, first); error && error != PastEndOfFile())
            return "Unable to read " + imageName + ": " + error.message();
        if (IsStreamOptimizedVmdk(first) && access == TImageAccess::ReadWrite)
            return imageName +
                   " is a streamOptimized VMDK, which is read here but written by neither this "
                   "program nor QEMU: to change it, convert it first (qemu-img convert -O vmdk, "
                   "or -O raw)";
    }
    bool throughQemu = !FileKindOf(found).OwnReader;
#ifndef _WIN32
    // What the engine lacks goes through QEMU's view on Linux; on Windows
    // and in the browser, which have no such view, the engine's own open
    // refuses it, naming the feature.
    std::optional<TLackedFeature> lacked;
    const TEngineFallback* fallback = FallbackOf(found);
#ifndef __EMSCRIPTEN__
    if (!throughQemu && fallback) {
        lacked = fallback->Lacked(
            TOpenContainerFile(std::shared_ptr<const TOpenFile>(&look, [](const TOpenFile*) {})),
            access);
        throughQemu = lacked.has_value();
    }
#endif
#endif
    look.Reset(); // only read
    if (!throughQemu)
        return OpenOwnFormat(image, imageName, access, wait, ChainParentOpener(chain, wait));
#ifdef _WIN32
    return ForeignFormatRefusal(found, imageName);
#else
    // Our turn first, waited for as on the formats read here, so that two
    // Quorbins on one image follow one another; QEMU's locks are the
    // daemon's to take, as ours would stand in its way.
    auto taken = TImageLock::TakeForQemu(image, imageName, access, wait);
    if (std::string* refused = std::get_if<std::string>(&taken))
        return std::move(*refused);
    // Never a damaged image handed to QEMU to write: the engine checks what
    // it can, within our turn, before the daemon starts; any parent it opens
    // for this is let go again before then. The turn holds no handle to
    // read through (QEMU opens the image by its path), so the image is
    // opened to be read once more, as QEMU will.
    if (lacked && lacked->Checkable && access == TImageAccess::ReadWrite) {
        if (!fallback->DamageBeforeQemu)
            return imageName + " can only be read: " + lacked->Text; // unchecked: refused
        auto checked = std::make_shared<TOpenFile>();
        if (std::error_code error = checked->Open(image, options))
            return "Unable to open " + imageName + ": " + error.message();
        if (std::optional<std::string> damage =
                fallback->DamageBeforeQemu(std::make_shared<TOpenContainerFile>(std::move(checked)),
                                           ChainParentOpener(chain, wait)))
            return imageName + " " + *damage;
    }
    auto started = TQemuView::Start(image.string(), imageName, found, access);
    if (std::string* failed = std::get_if<std::string>(&started))
        return lacked ? *failed + "; without QEMU: " + lacked->Text : std::move(*failed);
    auto held = std::make_shared<TQemuHold>();
    held->Lock = std::get<std::shared_ptr<TImageLock>>(taken);
    held->View = std::get<std::shared_ptr<TQemuView>>(started);
    const TQemuView* view = held->View.get();
    TOpenFile viewFile;
    TOpenOptions viewOptions;
    viewOptions.Access =
        access == TImageAccess::ReadWrite ? TFileAccess::ReadWrite : TFileAccess::Read;
    if (std::error_code error = viewFile.Open(view->DiskPath(), viewOptions))
        return "Unable to open QEMU's view of " + imageName + ": " + error.message();
    std::uint64_t size = 0;
    if (std::error_code error = viewFile.Size(size))
        return "Unable to read QEMU's view of " + imageName + ": " + error.message();
    auto file = std::make_shared<TOpenContainerFile>(
        std::make_shared<const TOpenFile>(std::move(viewFile)));
    TImageDisk opened;
    opened.Format = found;
    opened.KeepAlive = held;
    opened.Disk = std::make_unique<TFileDisk>(file, 0, size);
    return opened;
#endif
}

} // namespace

} // namespace quorbin
