// quorbin.exe run as a script or a console runs it, without a window: its
// standard output and error handed over as files, or none handed over so
// that it writes to the console of the program that started it.
#pragma once

#include <windows.h>

#include <string>

namespace quorbin::test {

struct TProgramRun {
    DWORD Status = 0;
    std::string Out; // what standard output got, as bytes
    std::string Err;
    std::wstring Console; // the console's text, line by line, with TOutputTo::Console
};

// How the program's output leaves it.
enum class TOutputTo {
    Files,         // both handles are files, read back afterwards
    UnwritableOut, // standard output is a file handle that refuses writes
    Console,       // no handles: the program finds this process's console
    Nowhere,       // no handles, and no console to find
};

// Thrown by a run with TOutputTo::Console where the console has no screen to
// read back (Wine's, without a display).
struct TNoConsoleScreen {};

// Runs quorbin.exe (the build's, or the one QUORBIN_TEST_PROGRAM names as a
// Windows path) with `arguments` (a Windows command line, after the
// program's name) and waits for it to end.
TProgramRun RunQuorbin(const std::wstring& arguments, TOutputTo outputTo = TOutputTo::Files);

} // namespace quorbin::test
