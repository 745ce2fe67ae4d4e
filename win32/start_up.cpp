/*
 * Decides from the arguments, the boot drive and the user's choice which folder to edit, or which
 * message and exit code to end with. StartUp first reads the arguments, then tries DRIVE, then the
 * boot drive, and asks the user last. A typed or chosen path goes through FolderOf, which checks
 * it for the system file.
 */
#include "start_up.h"

#include "boot_store.h"

#include <system_error>

namespace quorbin {

namespace {

namespace fs = std::filesystem;

constexpr int kNoDriveChosen = 1;
constexpr int kUsageError = 2;

const char* const kUsage =
    "Usage: quorbin.exe [DRIVE]\n"
    "Edit the boot settings ([Options] of MSDOS.SYS) of Windows 95, 98 or ME.\n"
    "\n"
    "DRIVE is the root of the Windows drive, the one that holds MSDOS.SYS, or\n"
    "MSDOS.SYS itself. Without DRIVE, C:\\ is used if it holds MSDOS.SYS; otherwise\n"
    "a folder chooser asks for it. A folder without MSDOS.SYS is refused.\n"
    "\n"
    "  /?, -h, --help   show this help\n"
    "  --version        show the version";

bool HoldsSystemFile(const fs::path& folder) {
    std::error_code error; // a folder that cannot be looked into does not hold it
    return fs::is_regular_file(folder / kSystemFileName, error);
}

TStartUpMessage Refusal(const fs::path& path) {
    return {NoSystemFileRefusal(path), true, kNoDriveChosen};
}

// The folder that holds the system file named by DRIVE.
TStartUp FolderOf(const fs::path& drive) {
    std::error_code error;
    if (fs::is_directory(drive, error))
        return HoldsSystemFile(drive) ? TStartUp(drive) : TStartUp(Refusal(drive));
    // A bare file name has no parent path, so its folder is the current one.
    const fs::path folder = drive.has_parent_path() ? drive.parent_path() : fs::path(".");
    // Asking the file system whether both paths are one file allows for any spelling of the name
    // it accepts, and still refuses another file that lies beside the system file.
    if (fs::is_regular_file(drive, error) && fs::equivalent(folder / kSystemFileName, drive, error))
        return folder;
    return Refusal(drive);
}

} // namespace

TStartUp StartUp(const std::vector<std::string>& args, const fs::path& bootDrive,
                 const TAskForFolder& askUser) {
    std::optional<fs::path> drive;
    for (const std::string& arg : args) {
        if (arg == "/?" || arg == "-h" || arg == "--help")
            return TStartUpMessage{kUsage, false, 0};
        if (arg == "--version")
            return TStartUpMessage{std::string("Quorbin ") + QUORBIN_VERSION, false, 0};
        // A lone - is not an option and is taken as DRIVE.
        if (arg.size() > 1 && arg.front() == '-')
            return TStartUpMessage{"Unknown option '" + arg + "'.\n\n" + kUsage, true, kUsageError};
        if (drive)
            return TStartUpMessage{"Only one DRIVE may be given.\n\n" + std::string(kUsage), true,
                                   kUsageError};
        drive = arg;
    }
    if (drive)
        return FolderOf(*drive);
    if (HoldsSystemFile(bootDrive))
        return bootDrive;
    const std::optional<fs::path> chosen = askUser();
    // Choosing nothing is no error but still ends with exit code 1.
    if (!chosen)
        return TStartUpMessage{"", false, kNoDriveChosen};
    return FolderOf(*chosen);
}

} // namespace quorbin
