/*
 * Turns the arguments into one TCommandLine that says what to do, and supplies the help and
 * version texts. Parsing runs left to right and stops at the first argument that settles the
 * outcome. A DRIVE is only remembered on the way and resolved after the loop, so a later --help or
 * unknown option wins over a folder that would be refused.
 */
#include "command_line.h"

#include "drive_target.h"

namespace quorbin {

namespace {

namespace fs = std::filesystem;

TCommandLine Fail(std::string error) {
    return {TCommandAction::Error, std::nullopt, std::move(error)};
}

} // namespace

// `args` must leave out the program's name, which would otherwise be taken for the DRIVE.
TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    std::optional<fs::path> drive;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            // From here on dashes mean nothing special: "-- --help" gives a DRIVE named --help,
            // and a second "--" is a DRIVE too.
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            return {TCommandAction::Help, std::nullopt, {}};
        } else if (!optionsEnded && arg == "--version") {
            return {TCommandAction::Version, std::nullopt, {}};
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            // The size test keeps front() off an empty argument and lets a lone "-" count as a
            // DRIVE.
            return Fail("unrecognized option '" + arg + "'");
        } else if (drive) {
            return Fail("only one DRIVE may be given, '" + arg + "' is one too many");
        } else {
            drive = arg;
        }
    }
    // No DRIVE is not an error: the result keeps the defaults of TCommandLine.
    if (!drive)
        return {};
    TDriveTarget target = ResolveDrive(*drive);
    if (!target.Folder)
        return {TCommandAction::Refused, std::nullopt, std::move(target.Refusal)};
    return {TCommandAction::Edit, std::move(target.Folder), {}};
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
           "A folder without MSDOS.SYS is refused, on the command line as in the chooser.\n"
           "\n"
           "Exit status: 0 when the editor ran or answered, 1 when no drive was chosen or\n"
           "the one given or chosen was refused, 2 for a wrong command line.\n";
}

std::string VersionText() {
    return std::string("quorbin ") + QUORBIN_VERSION + "\n";
}

} // namespace quorbin
