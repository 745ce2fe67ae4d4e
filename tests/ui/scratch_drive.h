// A folder standing in for the root of a Windows drive, removed afterwards.
#pragma once

#include "test_files.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quorbin::test {

class TScratchDrive {
public:
    // Holds MSDOS.SYS with the given text, or no system file at all.
    explicit TScratchDrive(const std::optional<std::string>& systemFile);

    const std::filesystem::path& Folder() const { return folder_.Path(); }
    std::filesystem::path File(const char* name) const { return folder_ / name; }
    // Empty when the file is not there.
    std::optional<std::string> Read(const char* name) const;

private:
    TScratchFolder folder_;
};

// Runs in the folder given, and goes back where it was.
class TInFolder {
public:
    explicit TInFolder(const std::filesystem::path& folder)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~TInFolder() { std::filesystem::current_path(before_); }
    TInFolder(const TInFolder&) = delete;
    TInFolder& operator=(const TInFolder&) = delete;

private:
    std::filesystem::path before_;
};

// A small system file with the [Options] lines given ("Key=Value\r\n"...).
std::string SystemFileWithOptions(const std::string& optionLines);

} // namespace quorbin::test

namespace quorbin::test {

// The value text of a key in the [Options] section of a system file's text;
// empty when the key is not there.
std::optional<std::string> OptionValue(const std::string& systemFile, const std::string& key);

} // namespace quorbin::test
