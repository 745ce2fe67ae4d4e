// Writes of bytes of one value each, as the engines' tests make them: put
// on a disk and into the bytes the disk is then expected to read as.
#pragma once

#include "disk.h"

#include <cstdint>
#include <span>
#include <string>

#include <gtest/gtest.h>

namespace quorbin::test {

struct TWrite {
    std::uint64_t Offset;
    std::size_t Length;
    char Fill;
};

// Puts each write on `disk` and into `expected`, failing the test fatally
// at the first the disk refuses (callers wrap it in ASSERT_NO_FATAL_FAILURE).
inline void ApplyWrites(TDisk& disk, std::span<const TWrite> writes, std::string& expected) {
    for (const TWrite& write : writes) {
        const std::string bytes(write.Length, write.Fill);
        ASSERT_FALSE(disk.Write(write.Offset, bytes));
        expected.replace(write.Offset, write.Length, bytes);
    }
}

} // namespace quorbin::test
