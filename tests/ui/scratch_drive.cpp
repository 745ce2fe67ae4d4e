#include "scratch_drive.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorbin::test {

namespace {
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
} // namespace

TScratchDrive::TScratchDrive(const std::optional<std::string>& systemFile) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorbin-ui-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder");
    folder_ = pattern;
    if (systemFile)
        std::ofstream(folder_ / "MSDOS.SYS", std::ios::binary) << *systemFile;
}

TScratchDrive::~TScratchDrive() {
    std::error_code ignored; // a scratch folder left behind harms nothing
    std::filesystem::remove_all(folder_, ignored);
}

std::optional<std::string> TScratchDrive::Read(const char* name) const {
    if (!std::filesystem::is_regular_file(File(name)))
        return std::nullopt;
    return ReadWhole(File(name));
}

std::string SampleSystemFile() {
    return ReadWhole(std::filesystem::path(QUORBIN_SAMPLES) / "win98" / "MSDOS.SYS");
}

std::string SystemFileWithOptions(const std::string& optionLines) {
    return "[Paths]\r\nWinDir=C:\\WINDOWS\r\n\r\n[Options]\r\n" + optionLines +
           "WinVer=4.10.2222\r\n";
}

} // namespace quorbin::test

namespace quorbin::test {

std::optional<std::string> OptionValue(const std::string& systemFile, const std::string& key) {
    std::istringstream lines(systemFile);
    bool inOptions = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            inOptions = line == "[Options]";
        else if (inOptions && line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

} // namespace quorbin::test
