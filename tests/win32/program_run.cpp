#include "program_run.h"

#include "test_files.h"
#include "win32_text.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace quorbin::test {

namespace {

std::wstring ProgramPath() {
    // Another build's program, as the zip's, when named.
    if (const wchar_t* other = _wgetenv(L"QUORBIN_TEST_PROGRAM"); other && *other)
        return other;
    // The build's path of quorbin.exe; the Unix root is Wine's drive Z:.
    std::wstring path = L"Z:" + Widen(QUORBIN_EXE);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// Closes on every path out.
class THandle {
public:
    explicit THandle(HANDLE handle) : handle_(handle) {
        if (handle_ == INVALID_HANDLE_VALUE)
            throw std::runtime_error("a handle for the program could not be made");
    }
    ~THandle() { ::CloseHandle(handle_); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

HANDLE InheritableFile(const std::filesystem::path& path, DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD RunAndWait(const std::wstring& arguments, STARTUPINFOW& startup, bool inherit,
                 DWORD flags = 0) {
    const std::wstring program = ProgramPath();
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inherit, flags,
                          nullptr, nullptr, &startup, &process))
        throw std::runtime_error("quorbin.exe could not be started");
    const DWORD waited = ::WaitForSingleObject(process.hProcess, 30000);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    if (waited != WAIT_OBJECT_0)
        ::TerminateProcess(process.hProcess, 99);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (waited != WAIT_OBJECT_0)
        throw std::runtime_error("quorbin.exe did not end within 30 seconds");
    return status;
}

// This process's console, blank and with the cursor at its top; made if
// there is none. Nullptr when the console has no screen (Wine's, without a
// display).
HANDLE BlankConsole() {
    auto open = [] {
        return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    };
    HANDLE console = open();
    // Wine gives a program started from a shell a console of its own that
    // has no screen to read back: such a console is left for a new one.
    if (console == INVALID_HANDLE_VALUE &&
        (::AllocConsole() || (::FreeConsole() && ::AllocConsole())))
        console = open();
    if (console == INVALID_HANDLE_VALUE)
        throw std::runtime_error("no console could be made, error " +
                                 std::to_string(::GetLastError()));
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!::GetConsoleScreenBufferInfo(console, &screen)) {
        ::CloseHandle(console);
        return nullptr;
    }
    const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
    DWORD written = 0;
    ::FillConsoleOutputCharacterW(console, L' ', cells, {0, 0}, &written);
    ::SetConsoleCursorPosition(console, {0, 0});
    return console;
}

// The console's lines down to the cursor, blanks at their ends left out.
std::wstring ConsoleText(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    ::GetConsoleScreenBufferInfo(console, &screen);
    std::wstring text;
    const int lines = screen.dwCursorPosition.Y + (screen.dwCursorPosition.X > 0 ? 1 : 0);
    for (SHORT y = 0; y < lines; ++y) {
        std::wstring line(static_cast<std::size_t>(screen.dwSize.X), L' ');
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(console, line.data(), static_cast<DWORD>(line.size()), {0, y},
                                      &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        text += line + L"\n";
    }
    return text;
}

} // namespace

TProgramRun RunQuorbin(const std::wstring& arguments, TOutputTo outputTo) {
    TProgramRun run;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (outputTo == TOutputTo::Console) {
        // No handles at all: the program must find the console itself.
        HANDLE screen = BlankConsole();
        if (!screen)
            throw TNoConsoleScreen();
        const THandle console(screen);
        run.Status = RunAndWait(arguments, startup, false);
        run.Console = ConsoleText(console.Get());
        return run;
    }
    if (outputTo == TOutputTo::Nowhere) {
        // Neither this process nor the program keeps a console; a later run
        // that wants one makes a new one.
        ::FreeConsole();
        run.Status = RunAndWait(arguments, startup, false, DETACHED_PROCESS);
        return run;
    }
    TScratchFolder folder;
    const DWORD outAccess =
        outputTo == TOutputTo::UnwritableOut ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    {
        const THandle out(InheritableFile(folder / "out.txt", outAccess));
        const THandle err(InheritableFile(folder / "err.txt", GENERIC_READ | GENERIC_WRITE));
        startup.hStdOutput = out.Get();
        startup.hStdError = err.Get();
        run.Status = RunAndWait(arguments, startup, true);
    }
    run.Out = ReadBytes(folder / "out.txt");
    run.Err = ReadBytes(folder / "err.txt");
    return run;
}

} // namespace quorbin::test
