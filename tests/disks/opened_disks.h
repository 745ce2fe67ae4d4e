// Opening an image file and the disk inside it, as the engines' tests do:
// each failure fails the test where it happened and hands back nothing, so
// that the test's own ASSERT on the result stops it.
#pragma once

#include "container_file.h"
#include "disk.h"
#include "fault_file.h"
#include "open_file.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

namespace quorbin::test {

// The image file at `path`, opened for `access`.
inline std::shared_ptr<TContainerFile> OpenContainer(const std::filesystem::path& path,
                                                     TFileAccess access) {
    auto file = std::make_shared<TOpenFile>();
    TOpenOptions options;
    options.Access = access;
    const std::error_code error = file->Open(path, options);
    EXPECT_FALSE(error) << error.message();
    return std::make_shared<TOpenContainerFile>(std::move(file));
}

// The image file at `path`, opened to be written, whose `at`-th write or
// flush fails as `fault` says (-1: none does, it only counts them).
inline std::shared_ptr<TFaultyFile> OpenFaultyContainer(const std::filesystem::path& path,
                                                        TFault fault, int at) {
    return std::make_shared<TFaultyFile>(OpenContainer(path, TFileAccess::ReadWrite), fault, at);
}

// The disk an engine opened, or nothing (failing the test with its reason).
inline std::unique_ptr<TDisk>
DiskOrFailure(std::variant<std::unique_ptr<TDisk>, std::string> opened) {
    if (std::string* problem = std::get_if<std::string>(&opened)) {
        ADD_FAILURE() << *problem;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<TDisk>>(opened));
}

// What the disk an engine opened reads as, or nothing when it did not open
// or read (the reason in `why`), for the states a test means to be refused.
inline std::optional<std::string>
DiskBytesOrWhy(std::variant<std::unique_ptr<TDisk>, std::string> opened, std::string* why) {
    if (std::string* problem = std::get_if<std::string>(&opened)) {
        *why = *problem;
        return std::nullopt;
    }
    const TDisk& disk = *std::get<std::unique_ptr<TDisk>>(opened);
    std::string bytes(disk.Size(), '\0');
    if (std::error_code error = disk.Read(0, bytes)) {
        *why = error.message();
        return std::nullopt;
    }
    return bytes;
}

// The whole disk as we read it, failing the test on an error.
inline std::string ReadAll(const TDisk& disk) {
    std::string bytes(disk.Size(), '\0');
    const std::error_code error = disk.Read(0, bytes);
    EXPECT_FALSE(error) << error.message();
    return bytes;
}

} // namespace quorbin::test
