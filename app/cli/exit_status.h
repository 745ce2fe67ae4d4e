// The program's exit statuses, in one place for every way it runs: the
// command line, the Qt window and the Windows window.
//
// The rule of the modes without a window (--show, --set, --restore,
// --show-copy, --partitions and the command line itself):
//   0  done exactly as asked;
//   2  the command line is wrong, or names nothing to edit: no such path, a
//      folder, an image or a partition without MSDOS.SYS, no such partition,
//      no such copy, a device, a file that is neither MSDOS.SYS nor a disk
//      image;
//   1  what it names was found but could not be read or written, or was
//      refused: damaged, in use, no permission, an I/O error, no space; or
//      the answer could not be written out.
// The help, the manual page and the README say the same.
#pragma once

namespace quorbin {

// Done exactly as asked.
inline constexpr int kExitDone = 0;
// Found, but it could not be read or written, or was refused; or the answer
// could not be written out.
inline constexpr int kExitFileFailed = 1;
// The command line is wrong: an unknown option or key, a bad value, a
// missing TARGET.
inline constexpr int kExitUsage = 2;
// The command line names nothing to edit: the same status as a wrong one.
inline constexpr int kExitNothingToEdit = kExitUsage;

// The windows: no drive to edit, none was chosen or the one given or chosen
// was refused; or a window was wanted and cannot be shown (no display, or
// the module of the windows is missing).
inline constexpr int kExitNoDrive = 1;
inline constexpr int kExitNoWindow = 1;

} // namespace quorbin
