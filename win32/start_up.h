// The command line of quorbin.exe and where the system file is: quorbin.exe
// [DRIVE], where DRIVE is the root of the Windows drive (or any folder that
// holds MSDOS.SYS) or MSDOS.SYS itself.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorbin {

// What start-up ends in: the folder to edit, or a text to show and the exit
// code.
struct TStartUpMessage {
    std::string Text;
    bool IsError;
    int ExitCode;
};
using TStartUp = std::variant<std::filesystem::path, TStartUpMessage>;

using TAskForFolder = std::function<std::optional<std::filesystem::path>()>;

// `args` without the program name. Without DRIVE: `bootDrive` when it holds
// the system file, else what `askUser` picks (nothing: exit code 1).
TStartUp StartUp(const std::vector<std::string>& args, const std::filesystem::path& bootDrive,
                 const TAskForFolder& askUser);

} // namespace quorbin
