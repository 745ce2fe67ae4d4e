// The one table of the disk image formats Quorbin knows: each format's name
// in messages, QEMU's driver for it, the kind of file a user knows it as
// (with the file name endings of that kind), and whether this program reads
// it itself or, on Linux, through QEMU. The file choosers, and anything else
// that lists the formats, read them from here.
#pragma once

#include <span>
#include <string_view>

namespace quorbin {

enum class TImageFormat { Raw, FixedVhd, DynamicVhd, Qcow2, Vdi, Vmdk, Vhdx };

// A kind of image file as a user names it: a raw image, a VHD (fixed or
// dynamic alike), a qcow2 image... One kind may hold several formats.
struct TImageFileKind {
    std::string_view Name;                        // "raw", "VHD", "qcow2"
    std::string_view Title;                       // "Raw disk images", as a file chooser lists it
    std::span<const std::string_view> Extensions; // lower case, without the dot: "img", "vhd"
    // Read and written by this program's own disk layer on every system;
    // the others go through QEMU, which only the Linux program runs.
    bool OwnReader = false;
};

// Every kind, in the order a chooser lists them: this program's own first.
std::span<const TImageFileKind> ImageFileKinds();

// The kind of file a format comes in.
const TImageFileKind& FileKindOf(TImageFormat format);

// Whether this build opens images of the kind: on Windows only those of
// its own reader, on Linux every one.
bool OpensOnThisSystem(const TImageFileKind& kind);

// The name of the format in messages and in QEMU's options ("qcow2", "vdi"...).
std::string_view FormatName(TImageFormat format);
std::string_view QemuDriverName(TImageFormat format);

} // namespace quorbin
