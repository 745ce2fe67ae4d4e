// QEMU's own tools for the tests of our disks against them, as the qcow2,
// VMDK and other disk tests run them: each run without a shell under a
// time limit, with a home and a locale of their own; and the disk's bytes
// as QEMU reads them.
#pragma once

#include "disk.h"
#include "opened_disks.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quorbin::test {

inline constexpr std::uint64_t kMegabyte = 1024 * 1024;

// The tool's exit status (-1 when it did not start); its output in `said`.
int Qemu(const std::string& tool, std::vector<std::string> arguments, std::string* said = nullptr);
// The same, failing the test unless the tool succeeds; its output.
std::string QemuOk(const std::string& tool, std::vector<std::string> arguments);
// QEMU's home for every run: made once, wherever the temporary folder is
// when it is first asked for.
const std::filesystem::path& ToolHome();
// The disk of `image` as qemu-img converts it to raw.
std::string QemuReads(const std::filesystem::path& image, const char* format);

// Bytes that differ from sector to sector and from seed to seed.
std::string Pattern(std::size_t length, int seed);

// A place on a disk: where, and how many bytes.
struct TPlace {
    std::uint64_t Offset;
    std::size_t Length;
};
// qemu-io writes one byte value, 0x40 + `seed` (counting up), over each
// place of `image` in `format`; `expected` takes the same.
void QemuWritesEach(const std::filesystem::path& image, const char* format,
                    std::span<const TPlace> places, int& seed, std::string& expected);
// We write Pattern(length, `seed`) (counting up) over each place of `disk`
// and into `expected`, failing the test fatally at the first write refused
// (callers wrap it in ASSERT_NO_FATAL_FAILURE).
void WritePatterns(TDisk& disk, std::span<const TPlace> places, int& seed, std::string& expected);

} // namespace quorbin::test
