// A write to an image QEMU made, failing at each of its writes or flushes
// in turn, and what QEMU reads of the image after each: for the tests that
// QEMU finds the old disk or the new one whatever step failed.
#pragma once

#include "disk.h"
#include "fault_file.h"
#include "opened_disks.h"
#include "qemu_tools.h"
#include "test_files.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <gtest/gtest.h>

namespace quorbin::test {

using TEngineOpener = std::function<std::variant<std::unique_ptr<TDisk>, std::string>(
    std::shared_ptr<TContainerFile>)>;

// For at = 1, 2, ...: puts `previousFile` back in `image`, writes `bytes`
// at `offset` through the disk `open` makes of it behind a file whose
// at-th write or flush fails as `fault` says, and hands `check` whether
// the write failed and the disk as QEMU then reads it in `format`. Ends
// after the write that went through, or where the test failed fatally.
inline void WriteFailingAtEachStep(
    const std::filesystem::path& image, const std::string& previousFile, TFault fault,
    const char* format, std::uint64_t offset, const std::string& bytes, const TEngineOpener& open,
    const std::function<void(int at, bool failed, const std::string& now)>& check) {
    for (int at = 1;; ++at) {
        SCOPED_TRACE("failing at " + std::to_string(at));
        WriteBytes(image, previousFile);
        bool failed = false;
        {
            std::unique_ptr<TDisk> disk =
                DiskOrFailure(open(OpenFaultyContainer(image, fault, at)));
            ASSERT_TRUE(disk);
            failed = static_cast<bool>(disk->Write(offset, bytes));
        }
        check(at, failed, QemuReads(image, format));
        if (!failed || ::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace quorbin::test
