/*
 * Writes and reads the system file of a scratch folder and picks single option values out of its
 * text. A missing file or key gives an empty optional, which a test can tell from an empty value.
 */
#include "scratch_drive.h"

#include <sstream>

namespace quorbin::test {

TScratchDrive::TScratchDrive(const std::optional<std::string>& systemFile) {
    if (systemFile)
        WriteBytes(File("MSDOS.SYS"), *systemFile);
}

std::optional<std::string> TScratchDrive::Read(const char* name) const {
    if (!std::filesystem::is_regular_file(File(name)))
        return std::nullopt;
    return ReadBytes(File(name));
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
        // Each section header turns the search on or off, so a like-named key under [Paths] is
        // passed over. The match is case-sensitive and the first hit wins.
        if (!line.empty() && line.front() == '[')
            inOptions = line == "[Options]";
        else if (inOptions && line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

} // namespace quorbin::test
