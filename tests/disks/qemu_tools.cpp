/*
 * Runs QEMU's command-line tools and keeps a byte-for-byte model of what a disk should hold. Every
 * run goes through Qemu, QemuOk adding the test expectation. The two writers share the caller's
 * seed and expected bytes, so successive calls write different data.
 */
#include "qemu_tools.h"

#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

namespace quorbin::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kToolSeconds = "120";
constexpr std::size_t kMostOutput = 64 * kMegabyte;

} // namespace

const fs::path& ToolHome() {
    static TScratchFolder home;
    return home.Path();
}

int Qemu(const std::string& tool, std::vector<std::string> arguments, std::string* said) {
    // The status is that of timeout, which passes on the tool's own and gives a nonzero one when
    // time runs out.
    arguments.insert(arguments.begin(), {"--kill-after=5", kToolSeconds, "/usr/bin/" + tool});
    const TToolResult result = RunTool("/usr/bin/timeout", arguments,
                                       {"HOME=" + ToolHome().string(), "LC_ALL=C"}, kMostOutput);
    if (said)
        *said = result.Output + result.Errors;
    return result.Started ? result.ExitStatus : -1;
}

std::string QemuOk(const std::string& tool, std::vector<std::string> arguments) {
    std::string said;
    EXPECT_EQ(Qemu(tool, std::move(arguments), &said), 0) << tool << ": " << said;
    return said;
}

std::string QemuReads(const fs::path& image, const char* format) {
    const fs::path raw = image.string() + ".raw";
    QemuOk("qemu-img", {"convert", "-f", format, "-O", "raw", image.string(), raw.string()});
    std::string bytes = ReadBytes(raw);
    fs::remove(raw);
    return bytes;
}

std::string Pattern(std::size_t length, int seed) {
    std::string bytes(length, '\0');
    // i * 7 alone repeats every 256 bytes, so i / 512 tells sectors apart: with seed 1, byte 0 is
    // 31 and byte 512 is 32.
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed * 31 + i / 512) & 0xFF);
    return bytes;
}

void QemuWritesEach(const std::filesystem::path& image, const char* format,
                    std::span<const TPlace> places, int& seed, std::string& expected) {
    for (const TPlace& place : places) {
        // Seed 1 gives 65 (0x41); the sum must stay within a byte, so seed may not pass 191.
        const int fill = 0x40 + seed++;
        QemuOk("qemu-io", {"-f", format, "-c",
                           "write -P " + std::to_string(fill) + " " + std::to_string(place.Offset) +
                               " " + std::to_string(place.Length),
                           image.string()});
        expected.replace(place.Offset, place.Length, std::string(place.Length, char(fill)));
    }
}

void WritePatterns(TDisk& disk, std::span<const TPlace> places, int& seed, std::string& expected) {
    for (const TPlace& place : places) {
        const std::string bytes = Pattern(place.Length, seed++);
        // Write returns something truthy on failure; expected then keeps only the earlier places,
        // though seed has already advanced.
        ASSERT_FALSE(disk.Write(place.Offset, bytes));
        expected.replace(place.Offset, place.Length, bytes);
    }
}

} // namespace quorbin::test
