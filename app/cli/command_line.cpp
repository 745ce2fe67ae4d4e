/*
 * Turns the program's arguments into a TCommandLine, and holds the help and version texts. The
 * work has two steps: ReadCommandWords judges the words alone, then ResolveTarget looks at the
 * path on disk and replaces it by a folder or an image. ParseCommandLine runs both in that order.
 * A mistake found in either step travels back as an ordinary result that carries an action and a
 * message, so callers look at Action before they use the other fields.
 */
#include "command_line.h"

#include "copy_option.h"
#include "drive_target.h"
#include "settings_command.h"

#include <variant>

namespace quorbin {

namespace {

namespace fs = std::filesystem;

// Used for the range test and for the message that names the range. PartitionNumber reads at most
// three digits, so a limit above 999 would need that test changed too.
constexpr int kMaxPartitionNumber = 128;

// The fields not named here take their defaults, so a drive, values or a partition read before the
// mistake do not reach the caller.
TCommandLine Fail(std::string error) {
    return {TCommandAction::Error, std::nullopt, std::move(error)};
}

// Takes plain digits and nothing else: a sign, a space or a letter gives an empty result. Leading
// zeros are accepted within the three characters, so "007" is 7.
std::optional<int> PartitionNumber(const std::string& text) {
    // The length is checked before the loop so that the sum stays at 999 or less and cannot
    // overflow, however long the argument is.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // For "12" the number goes from 0 to 1, then to 1 * 10 + 2 = 12.
        number = number * 10 + (c - '0');
    }
    // "0" and "129" consist of digits and come this far, but lie outside the range.
    if (number < 1 || number > kMaxPartitionNumber)
        return std::nullopt;
    return number;
}

// The paragraphs of the help that differ between the Linux program and
// quorbin.exe: where a start without DRIVE looks, which images open and how,
// the examples' drives, and what the window and the answers need.
struct TSystemHelp {
    // Each text has to end in a newline of its own: UsageText adds one more after it, and that
    // makes the blank line between paragraphs.
    const char* DriveAndImage;
    const char* Examples;
    const char* Output;
};

#ifdef _WIN32
// The texts are matched to the fields by position. All of them are plain character pointers, so
// two in the wrong order would still compile and print under the wrong heading.
constexpr TSystemHelp kSystemHelp{
    "DRIVE is the root folder of the Windows drive, the one that holds MSDOS.SYS\n"
    "(a CF card or an old disk on a USB adapter, a VHD attached in Disk\n"
    "Management), or MSDOS.SYS itself. Without DRIVE, C:\\ is used if it holds\n"
    "MSDOS.SYS; otherwise a file chooser asks for MSDOS.SYS of the Windows drive,\n"
    "or a disk image. Saving keeps the previous file as MSDOS.INI; every start\n"
    "keeps the file it found as MSDOS.BAK.\n"
    "\n"
    "IMAGE is a disk image of an emulator or virtual machine: raw (.img, .ima,\n"
    ".hdd, .vfd, .raw), VHD or VDI, fixed or dynamic, qcow2, or VMDK (sparse or\n"
    "flat, a child with its parent), read and written by quorbin itself, without\n"
    "mounting it; a streamOptimized VMDK is only read. VHDX is refused: convert\n"
    "it first (qemu-img convert -O raw, -O vpc, -O vdi, -O qcow2 or -O vmdk). Its\n"
    "active FAT partition is opened if it holds MSDOS.SYS, else the first FAT\n"
    "partition that does; an image without a partition table is one FAT volume.\n"
    "The copies are made inside the image, beside MSDOS.SYS. An image that an\n"
    "emulator has open for writing is refused; --show only reads the image.\n",
    "  quorbin --show E:\\\n"
    "  quorbin --set Logo=0 --set AutoScan=0 E:\\\n"
    "  quorbin --show D:\\VMs\\win98.vhd\n"
    "  quorbin --restore MSDOS.INI D:\\VMs\\win98.vhd\n",
    "The answers go to the console quorbin was started from, or to the file or\n"
    "pipe they are sent to. cmd does not wait for a program that may open a\n"
    "window: 'start /wait quorbin --show E:\\' waits, and sets ERRORLEVEL to the\n"
    "exit status.\n"};
#else
constexpr TSystemHelp kSystemHelp{
    "DRIVE is the root folder of the Windows drive, the one that holds MSDOS.SYS\n"
    "(a mounted partition or disk image), or MSDOS.SYS itself. Without DRIVE the\n"
    "current folder is used if it holds MSDOS.SYS; otherwise a file chooser asks\n"
    "for MSDOS.SYS of the Windows drive, or a disk image. Saving keeps the\n"
    "previous file as MSDOS.INI; every start keeps the file it found as MSDOS.BAK.\n"
    "\n"
    "IMAGE is a disk image of an emulator or virtual machine, edited without\n"
    "mounting it: raw (.img, .ima, .hdd, .vfd), VHD, VDI, qcow2 and VMDK images\n"
    "directly (a streamOptimized VMDK only read); VHDX, and a qcow2 using what\n"
    "quorbin lacks (zstd, encryption; to save, internal snapshots or a dirty bit),\n"
    "through qemu-storage-daemon and FUSE (the daemon has 30 seconds to open the\n"
    "image). Its active FAT partition is opened if it holds MSDOS.SYS, else the\n"
    "first FAT partition that does; an image without a partition table is one FAT\n"
    "volume. The copies are made inside the image, beside MSDOS.SYS. An image\n"
    "that an emulator has open for writing is refused; --show only reads it.\n",
    "  quorbin --show /mnt/win98\n"
    "  quorbin --set Logo=0 --set AutoScan=0 /mnt/win98\n"
    "  quorbin --show ~/vms/win98.qcow2\n"
    "  quorbin --restore MSDOS.INI ~/vms/win98.qcow2\n"
    "  quorbin --show-copy MSDOS.BAK ~/vms/win98.qcow2\n",
    "The window needs a display (DISPLAY or WAYLAND_DISPLAY); without one, quorbin\n"
    "says so and exits with status 1: use --show and --set instead.\n"};
#endif

// The arguments are UTF-8 on every system; on Windows a path from plain
// chars would be read in another code page.
fs::path PathOfArgument(const std::string& arg) {
    // Copying the bytes into a u8string leaves them as they are, but selects the path constructor
    // that reads its input as UTF-8.
    return fs::path(std::u8string(arg.begin(), arg.end()));
}

} // namespace

// Goes through the words once from left to right, so options may stand before or after DRIVE. The
// first mistake ends the reading, and so does --help or --version, whatever follows it. Which
// options exclude each other is checked after the loop, because they may come in any order.
TCommandLine ReadCommandWords(const std::vector<std::string>& args) {
    std::optional<fs::path> drive;
    std::optional<int> partition;
    bool show = false;
    bool listPartitions = false;
    std::vector<TProfileEntry> values;
    const char* copyOption = nullptr; // --restore or --show-copy, when given
    std::optional<TStoreCopy> copy;
    // Once set, the option branches below are skipped and a word counts as DRIVE, which lets a
    // path begin with a dash.
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && (arg == "--partition" || arg.starts_with("--partition="))) {
            // For the two-word form, ++i steps to the value; reaching args.size() means that the
            // option was the last word. The "=" form fails the first comparison, so i stays where
            // it is. The next word is taken as the value even if it looks like an option:
            // "--partition --show" is refused as a bad number.
            if (arg == "--partition" && ++i == args.size())
                return Fail("--partition needs a number");
            // arg still refers to the option word after ++i, while args[i] is now the value. 12 is
            // the length of "--partition=", so "--partition=2" gives "2".
            const std::string number = arg == "--partition" ? args[i] : arg.substr(12);
            // A later --partition replaces an earlier one, but each has to be valid.
            partition = PartitionNumber(number);
            if (!partition)
                return Fail("--partition takes a partition number from 1 to " +
                            std::to_string(kMaxPartitionNumber) + ", not '" + number + "'");
        } else if (!optionsEnded && arg == "--partitions") {
            listPartitions = true;
        } else if (!optionsEnded && arg == "--show") {
            show = true;
        } else if (!optionsEnded && (arg == "--set" || arg.starts_with("--set="))) {
            if (arg == "--set" && ++i == args.size())
                return Fail("--set needs Key=Value");
            // 6 is the length of "--set=", so "--set=Logo=0" passes on "Logo=0", the same text as
            // the two-word form. The view points into args, which outlives the call.
            std::variant<TProfileEntry, std::string> setting = CheckSetting(
                arg == "--set" ? std::string_view(args[i]) : std::string_view(arg).substr(6));
            if (const std::string* error = std::get_if<std::string>(&setting))
                return Fail(*error);
            values.push_back(std::get<TProfileEntry>(std::move(setting)));
        } else if (const char* option = optionsEnded ? nullptr : CopyOptionOf(arg)) {
            // The same option given twice is refused here as well, since there is room for one
            // copy.
            if (copyOption)
                return Fail(std::string(copyOption) + " and " + option +
                            " cannot be given together");
            copyOption = option;
            if (arg == option && ++i == args.size())
                return Fail(std::string(option) + " needs MSDOS.INI or MSDOS.BAK");
            // Cuts after the first equals sign: "--restore=MSDOS.INI" gives "MSDOS.INI".
            const std::string name = arg == option ? args[i] : arg.substr(arg.find('=') + 1);
            copy = CopyNamed(name);
            if (!copy)
                return Fail(std::string(option) + " takes MSDOS.INI or MSDOS.BAK, not '" + name +
                            "'");
        } else if (!optionsEnded && arg == "--") {
            // The first "--" is used up here; a second one would be read as DRIVE.
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            return {TCommandAction::Help, std::nullopt, {}};
        } else if (!optionsEnded && arg == "--version") {
            return {TCommandAction::Version, std::nullopt, {}};
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            // This branch has to stay behind the known options, or it would refuse them. A single
            // "-" is too short for it and goes on as a DRIVE.
            return Fail("unrecognized option '" + arg + "'");
        } else if (drive) {
            return Fail("only one DRIVE may be given, '" + arg + "' is one too many");
        } else {
            drive = PathOfArgument(arg);
        }
    }
    // From here on the words are all read, and what remains is to check how they combine.
    if (show && !values.empty())
        return Fail("--show and --set cannot be given together");
    // Settled before the other modes because it has rules of its own: it goes with none of them,
    // takes no partition number, and needs a path. That the path is an image is checked later, in
    // ResolveTarget.
    if (listPartitions) {
        if (show || !values.empty() || copyOption)
            return Fail(
                "--partitions cannot be given with --show, --set, --restore or --show-copy");
        if (partition)
            return Fail("--partitions lists every partition: give no --partition");
        if (!drive)
            return Fail("--partitions needs an IMAGE");
        return {TCommandAction::Partitions,
                std::move(drive),
                {},
                {},
                std::nullopt,
                std::nullopt,
                std::nullopt};
    }
    if (copyOption && (show || !values.empty()))
        return Fail(std::string(copyOption) + " cannot be given with " +
                    (show ? "--show" : "--set"));
    // True for the modes that print or write and then exit. They cannot ask for a drive, so a
    // missing one is an error for them.
    const bool windowless = show || !values.empty() || copyOption;
    // Reads "--set" even when no mode was given. That does no harm, because the message below uses
    // it just for a windowless mode, and the comparison with kRestoreOption is made just when
    // copyOption is set.
    const std::string mode = copyOption ? copyOption : (show ? "--show" : "--set");
    // Without a mode, a missing DRIVE is no mistake: the default result is Edit with an empty
    // Drive.
    if (!drive)
        return windowless ? Fail(mode + " needs a TARGET: the drive folder, MSDOS.SYS itself, "
                                        "or a disk image")
                          : TCommandLine{};
    // The checks above leave at most one mode standing, so the order of these tests settles no
    // conflict. The comparison is by content, since mode is a std::string.
    const TCommandAction action =
        copyOption ? (mode == kRestoreOption ? TCommandAction::Restore : TCommandAction::ShowCopy)
        : show     ? TCommandAction::Show
                   : (windowless ? TCommandAction::Set : TCommandAction::Edit);
    return {action, std::move(drive), {}, std::move(values), std::nullopt, partition, copy};
}

// Expects the result of ReadCommandWords. Actions that have no target, such as Help, or Error with
// its message, pass through unchanged and the disk is not touched.
TCommandLine ResolveTarget(TCommandLine words) {
    if (words.Action != TCommandAction::Edit && words.Action != TCommandAction::Show &&
        words.Action != TCommandAction::Set && words.Action != TCommandAction::Restore &&
        words.Action != TCommandAction::ShowCopy && words.Action != TCommandAction::Partitions)
        return words;
    // Of the actions that get this far, ReadCommandWords leaves Drive empty for Edit alone.
    if (!words.Drive)
        return words;
    // Without a window there is no chooser to ask, and no box to refuse in.
    const bool windowless = words.Action != TCommandAction::Edit;
    TDriveTarget target = ResolveDrive(*words.Drive);
    // The same refusal ends in different actions. For a path that does not exist, "--show PATH"
    // gives Error and plain "PATH" gives Refused; for a path that exists but may not be looked
    // into, "--show PATH" gives Unreadable, and plain "PATH" still Refused.
    if (!Resolved(target))
        return {!windowless         ? TCommandAction::Refused
                : target.Unreadable ? TCommandAction::Unreadable
                                    : TCommandAction::Error,
                std::nullopt, std::move(target.Refusal)};
    // This can be told only now, since the words alone do not show whether the path is a folder or
    // an image.
    if (words.Partition && !target.Image)
        return Fail("--partition goes with a disk image, not with a folder");
    if (words.Action == TCommandAction::Partitions && !target.Image)
        return Fail("--partitions goes with a disk image, not with a folder");
    // A resolved target has either a folder or an image. For an image Folder is empty, so this
    // clears Drive and the path lives on in Image; for MSDOS.SYS itself, Drive becomes the folder
    // around it.
    words.Drive = std::move(target.Folder);
    words.Image = std::move(target.Image);
    return words;
}

// The words are judged first, so a misspelt option is reported without any look at the disk.
TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    return ResolveTarget(ReadCommandWords(args));
}

// Joins the fixed text with the paragraphs of kSystemHelp for this system and the key list from
// SettableKeysText. DriveAndImage is wrapped in std::string because a literal and a character
// pointer cannot be added. The exit statuses at the end repeat the rule in exit_status.h and have
// to change together with it.
std::string UsageText() {
    return "Usage: quorbin [DRIVE]\n"
           "       quorbin [--partition N] IMAGE\n"
           "       quorbin [--partition N] --show TARGET\n"
           "       quorbin [--partition N] --set Key=Value [--set Key=Value]... TARGET\n"
           "       quorbin [--partition N] --restore COPY TARGET\n"
           "       quorbin [--partition N] --show-copy COPY TARGET\n"
           "       quorbin --partitions IMAGE\n"
           "Edit the boot settings ([Options] of MSDOS.SYS) of Windows 95, 98 or ME.\n"
           "\n" +
           std::string(kSystemHelp.DriveAndImage) +
           "\n"
           "TARGET, which --show, --set, --restore and --show-copy need, is the drive\n"
           "folder, MSDOS.SYS itself, or a disk image (IMAGE). COPY is MSDOS.INI, the\n"
           "file before the last save, or MSDOS.BAK, the file at the last start, in any\n"
           "letter case.\n"
           "\n"
           "      --partition N\n"
           "                 open partition N of IMAGE: 1 to 4 primary, 5 and up logical\n"
           "      --partitions\n"
           "                 list the partitions of IMAGE and exit, one line each: its\n"
           "                 number for --partition, type, size, label, whether it holds\n"
           "                 MSDOS.SYS and its FAT type; the one opened without\n"
           "                 --partition is marked '*'; nothing is written\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "      --show     print the settings of TARGET as Key=Value lines and exit:\n"
           "                 the eleven of the window, then the other keys of [Options]\n"
           "                 as Windows reads them (a line without '=' is its key with\n"
           "                 an empty value); nothing is written\n"
           "      --set Key=Value\n"
           "                 write the key into TARGET, with the copies and the\n"
           "                 protection of a save of the window, and exit; only the keys\n"
           "                 named are written\n"
           "      --restore COPY\n"
           "                 put COPY back as MSDOS.SYS of TARGET, byte for byte, with\n"
           "                 the protection of a save, and exit; the file it replaces is\n"
           "                 kept as MSDOS.INI, so that a second --restore MSDOS.INI\n"
           "                 goes back again\n"
           "      --show-copy COPY\n"
           "                 print COPY of TARGET byte for byte and exit; nothing is\n"
           "                 written\n"
           "\n"
           "Keys are matched in any letter case; these are the keys and the values they\n"
           "take:\n" +
           SettableKeysText() +
           "\n"
           "Examples:\n" +
           kSystemHelp.Examples +
           "\n"
           "A folder without MSDOS.SYS is refused, and so is a file, given or chosen,\n"
           "that is neither MSDOS.SYS nor a disk image.\n" +
           kSystemHelp.Output +
           "\n"
           "Exit status:\n"
           "  0  done exactly as asked: the window ran, the settings or a copy were\n"
           "     shown, written or put back, or the partitions listed;\n"
           "  2  the command line is wrong (an unknown option or key, a bad value, a\n"
           "     missing TARGET or COPY), or its TARGET names nothing to edit: no such\n"
           "     file or folder, a folder, an image or a partition without MSDOS.SYS,\n"
           "     no such partition, no such copy, a device, a file that is neither\n"
           "     MSDOS.SYS nor a disk image;\n"
           "  1  what it names was found but could not be read or written, or was\n"
           "     refused (damaged, in use, no permission, an I/O error, no space); or\n"
           "     the answer could not be written out; or the window could not start (no\n"
           "     display, no drive chosen, or its drive refused).\n";
}

// Starting from a std::string makes each + append text, also when QUORBIN_VERSION is a plain
// literal.
std::string VersionText() {
    return std::string("quorbin ") + QUORBIN_VERSION + "\n";
}

} // namespace quorbin
