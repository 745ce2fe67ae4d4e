/*
 * Gives tests a scratch folder that cleans up after itself, whole-file reads and writes, and
 * system file texts to work on. Setup and file helpers throw std::runtime_error when they fail,
 * while the clean-up swallows errors, since it runs in a destructor. Windows98SettingsShown is a
 * fixed text that must be kept in step with the sample read by Windows98SystemFile.
 */
#include "test_files.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace quorbin::test {

TScratchFolder::TScratchFolder() {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::mt19937 random(std::random_device{}());
    // A taken name makes create_directory return false and the loop draws another; other failures
    // throw at once from this overload.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "quorbin-test-%08X", static_cast<unsigned>(random()));
        // Creating the folder is what claims the name: it fails if the name is taken.
        if (std::filesystem::create_directory(temporary / name))
            path_ = temporary / name;
    }
    if (path_.empty())
        throw std::runtime_error("cannot make a scratch folder");
}

TScratchFolder::~TScratchFolder() {
    std::error_code ignored; // a test that failed may have left anything behind
    // Windows refuses to remove read-only files, and a save leaves one.
    std::error_code listing;
    // The error_code forms keep the walk from throwing, and an error ends it. Symbolic links are
    // skipped because permissions follows them and would change a file outside the folder.
    for (auto entry = std::filesystem::recursive_directory_iterator(path_, listing);
         !listing && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(listing))
        if (!entry->is_symlink(ignored) && entry->is_regular_file(ignored))
            std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
    // Deleting entries needs write and search rights on the folder that holds them, so they are
    // restored before remove_all.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string Windows98SystemFile() {
    return ReadBytes(std::filesystem::path(QUORBIN_SAMPLES) / "win98" / "MSDOS.SYS");
}

std::string Windows98SettingsShown() {
    return "BootMulti=1\n"
           "BootKeys=1\n"
           "BootGUI=1\n"
           "Logo=1\n"
           "DoubleBuffer=1\n"
           "BootDelay=2\n"
           "BootMenu=0\n"
           "BootMenuDelay=30\n"
           "BootWarn=1\n"
           "Network=0\n"
           "BootMenuDefault=1\n"
           "AutoScan=1\n"
           "WinVer=4.10.2222\n";
}

std::string LargeSystemFile(std::size_t bytes) {
    // Each padding line is 64 bytes: the semicolon, 61 letters and CRLF. For bytes = 1000 the
    // 28-byte start grows by 16 lines to 1052, and the 56-byte [Options] tail makes 1108. The
    // result overshoots by at most 119 bytes unless the size asked for is below 28.
    const std::string padding = ";" + std::string(61, 'x') + "\r\n";
    std::string text = "[Paths]\r\nWinDir=C:\\WINDOWS\r\n";
    text.reserve(bytes + 256);
    while (text.size() < bytes)
        text += padding;
    return text + "[Options]\r\nBootMulti=1\r\nBootGUI=1\r\n;end of the options\r\n";
}

} // namespace quorbin::test
