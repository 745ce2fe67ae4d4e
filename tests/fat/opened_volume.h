// The FAT layer on a test volume, or a test failure saying why it would
// not open.
#pragma once

#include "fat_file_system.h"
#include "tool_volumes.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorbin::test {

inline std::unique_ptr<TFatFileSystem> OpenOn(TDisk& disk, std::uint64_t offset) {
    auto opened = TFatFileSystem::Open(disk, offset, "the test volume");
    if (auto* problem = std::get_if<std::string>(&opened)) {
        ADD_FAILURE() << *problem;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<TFatFileSystem>>(opened));
}

inline std::unique_ptr<TFatFileSystem> OpenVolume(TToolVolume& volume) {
    return OpenOn(volume.Disk(), volume.Offset());
}

} // namespace quorbin::test
