#include "command_line.h"

#include "boot_store.h"

#include <system_error>

namespace quorbin {

namespace {

namespace fs = std::filesystem;

TCommandLine Fail(std::string error) {
    return {TCommandAction::Error, std::nullopt, std::move(error)};
}

// Built by appending: GCC 12 at -O3 takes "'" + std::string for an
// overlapping copy and stops the release build (-Wrestrict).
std::string Quoted(const fs::path& path) {
    std::string text = "'";
    text += path.string();
    text += "'";
    return text;
}

// The folder that holds the system file, or what is wrong with DRIVE.
TCommandLine DriveFolder(const fs::path& drive) {
    std::error_code error;
    const fs::file_status status = fs::status(drive, error);
    if (fs::is_directory(status))
        return {TCommandAction::Edit, drive, {}};
    if (!fs::is_regular_file(status))
        return Fail(Quoted(drive) + " is neither a folder nor a file");
    // Any other file would not be the one edited: the editor always opens
    // MSDOS.SYS in the folder (a FAT volume may spell it in other letters).
    const fs::path folder = drive.has_parent_path() ? drive.parent_path() : fs::path(".");
    const fs::path systemFile = folder / kSystemFileName;
    if (!fs::equivalent(systemFile, drive, error))
        return Fail(Quoted(drive) + " is not the system file " + kSystemFileName);
    return {TCommandAction::Edit, folder, {}};
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    std::optional<fs::path> drive;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            return {TCommandAction::Help, std::nullopt, {}};
        } else if (!optionsEnded && arg == "--version") {
            return {TCommandAction::Version, std::nullopt, {}};
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            return Fail("unrecognized option '" + arg + "'");
        } else if (drive) {
            return Fail("only one DRIVE may be given, '" + arg + "' is one too many");
        } else {
            drive = arg;
        }
    }
    if (!drive)
        return {};
    return DriveFolder(*drive);
}

std::string UsageText() {
    return "Usage: quorbin [DRIVE]\n"
           "Edit the boot settings ([Options] of MSDOS.SYS) of Windows 95, 98 or ME.\n"
           "\n"
           "DRIVE is the root folder of the Windows drive, the one that holds MSDOS.SYS\n"
           "(a mounted partition or disk image), or MSDOS.SYS itself. Without DRIVE the\n"
           "current folder is used if it holds MSDOS.SYS; otherwise a folder chooser asks\n"
           "for it. Saving keeps the previous file as MSDOS.INI; every start keeps the\n"
           "file it found as MSDOS.BAK.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "Exit status: 0 when the editor ran or answered, 1 when no drive was chosen,\n"
           "2 for a wrong command line.\n";
}

std::string VersionText() {
    return std::string("quorbin ") + QUORBIN_VERSION + "\n";
}

} // namespace quorbin
