/*
 * Answers questions about a disk image format from two constant tables, one with a row per format,
 * the other with a row per kind of file. A format is searched for in the first, and its row gives
 * the names directly or an index into the second. Callers get views and references into static
 * storage, so they have nothing to free.
 */
#include "image_formats.h"

#include <array>

namespace quorbin {

namespace {

// Named arrays with static lifetime, because the kinds below keep only spans over them, which own
// nothing.
constexpr std::array<std::string_view, 5> kRawExtensions{"img", "ima", "hdd", "vfd", "raw"};
constexpr std::array<std::string_view, 1> kVhdExtensions{"vhd"};
constexpr std::array<std::string_view, 1> kQcow2Extensions{"qcow2"};
constexpr std::array<std::string_view, 1> kVdiExtensions{"vdi"};
constexpr std::array<std::string_view, 1> kVmdkExtensions{"vmdk"};
constexpr std::array<std::string_view, 1> kVhdxExtensions{"vhdx"};

// Positions in kKinds: both must keep the same order, or a format gets another kind's name and
// extensions.
enum TKindIndex : std::size_t { kRaw, kVhd, kVdi, kQcow2, kVmdk, kVhdx, kKindCount };

const std::array<TImageFileKind, kKindCount> kKinds{{
    {"raw", "Raw disk images", kRawExtensions, true},
    {"VHD", "VHD images", kVhdExtensions, true},
    {"VDI", "VDI images", kVdiExtensions, true},
    {"qcow2", "qcow2 images", kQcow2Extensions, true},
    {"VMDK", "VMDK images", kVmdkExtensions, true},
    {"VHDX", "VHDX images", kVhdxExtensions, false},
}};

// Each format's name in messages, the name of QEMU's driver for it and the
// kind of file it comes in.
struct TFormatRow {
    TImageFormat Format;
    std::string_view Name;
    std::string_view QemuDriver;
    TKindIndex Kind;
};
constexpr std::array<TFormatRow, 7> kFormats{{
    {TImageFormat::Raw, "raw", "raw", kRaw},
    {TImageFormat::FixedVhd, "fixed VHD", "vpc", kVhd},
    {TImageFormat::DynamicVhd, "dynamic VHD", "vpc", kVhd},
    {TImageFormat::Qcow2, "qcow2", "qcow2", kQcow2},
    {TImageFormat::Vdi, "VDI", "vdi", kVdi},
    {TImageFormat::Vmdk, "VMDK", "vmdk", kVmdk},
    {TImageFormat::Vhdx, "VHDX", "vhdx", kVhdx},
}};

// Matches by value, so row order is free: DynamicVhd stops at the third row, whose kVhd (1)
// selects "VHD" in kKinds.
const TFormatRow& FormatRow(TImageFormat format) {
    for (const TFormatRow& row : kFormats)
        if (row.Format == format)
            return row;
    return kFormats.front(); // every format has its row
}

} // namespace

std::span<const TImageFileKind> ImageFileKinds() {
    return kKinds;
}

const TImageFileKind& FileKindOf(TImageFormat format) {
    return kKinds[FormatRow(format).Kind];
}

bool OpensOnThisSystem(const TImageFileKind& kind) {
#ifdef _WIN32
    // False only for VHDX among the kinds listed above.
    return kind.OwnReader;
#else
    (void)kind; // QEMU opens every kind the own reader does not
    return true;
#endif
}

std::string_view FormatName(TImageFormat format) {
    return FormatRow(format).Name;
}

std::string_view QemuDriverName(TImageFormat format) {
    return FormatRow(format).QemuDriver;
}

} // namespace quorbin
