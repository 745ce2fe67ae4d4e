// The program's exit statuses, in one place for every way it runs: the
// command line, the Qt window and the Windows window.
#pragma once

namespace quorbin {

// Done exactly as asked.
inline constexpr int kExitDone = 0;
// A file failed: MSDOS.SYS, its folder or the image could not be read or
// written, or the answer could not be written out.
inline constexpr int kExitFileFailed = 1;
// No drive to edit: none was chosen, or the one given or chosen was refused.
inline constexpr int kExitNoDrive = 1;
// A window was wanted and cannot be shown: no display, or the module of the
// windows is missing.
inline constexpr int kExitNoWindow = 1;
// The command line is wrong: an unknown option or key, a bad value, a
// missing or refused TARGET with --show or --set.
inline constexpr int kExitUsage = 2;

} // namespace quorbin
