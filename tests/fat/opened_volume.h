// The FAT layer on a test volume, or a test failure saying why it would
// not open.
#pragma once

#include "fat_file_system.h"
#include "tool_volumes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quorbin::test {

// A system file's text of `bytes` bytes, its lines told apart by `seed`.
inline std::string SystemFileText(std::size_t bytes, char seed) {
    std::string text;
    while (text.size() < bytes)
        text += std::string("[Options]\r\nBootGUI=1\r\n;") + seed + std::to_string(text.size()) +
                "\r\n";
    text.resize(bytes);
    return text;
}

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
