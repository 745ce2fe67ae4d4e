// Scratch folders and whole-file helpers for the tests.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorbin::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TScratchFolder {
public:
    TScratchFolder();
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// The typical Windows 98 system file kept in samples/.
std::string Windows98SystemFile();

// The settings of that file as --show prints them, on every system.
std::string Windows98SettingsShown();

// A system file of about `bytes` bytes: [Paths], padding comments, and
// [Options] at its end.
std::string LargeSystemFile(std::size_t bytes);

} // namespace quorbin::test
