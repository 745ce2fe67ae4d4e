#include "unix_side.h"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace quorbin::test {

namespace {

// Unix programs end in well under a second; one whose work does not show
// by then fails the test.
constexpr auto kProgramTimeLimit = std::chrono::seconds(5);
constexpr auto kPollPause = std::chrono::milliseconds(10);

using TUnixFileName = char*(CDECL*)(const wchar_t*);

// The Unix path behind a Windows path, from Wine's own kernel32 export.
std::string UnixPath(const std::filesystem::path& path) {
    const auto convert = reinterpret_cast<TUnixFileName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (convert == nullptr)
        throw std::runtime_error("not under Wine: no Unix names");
    char* name = convert(std::filesystem::absolute(path).wstring().c_str());
    if (name == nullptr)
        throw std::runtime_error("no Unix name for " + path.string());
    std::string unix(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return unix;
}

std::wstring Quoted(const std::string& argument) {
    // The test's paths are ASCII, without quotes or backslashes.
    return L"\"" + std::wstring(argument.begin(), argument.end()) + L"\"";
}

// Starts a Unix program (its Unix path) with fixed arguments, without a
// shell, and waits for its work to show: Wine hands back no handle of a Unix
// process, so neither its end nor its status can be waited for. False when
// the work does not show within the time limit.
bool RunUnix(const std::string& program, const std::vector<std::string>& arguments,
             const std::function<bool()>& done) {
    // Wine's drive Z: is the Unix root.
    std::wstring windowsProgram = L"Z:";
    for (char c : program)
        windowsProgram += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    std::wstring commandLine = Quoted(program);
    for (const std::string& argument : arguments)
        commandLine += L" " + Quoted(argument);
    // Its standard handles are the null device's, not this program's.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE null =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(windowsProgram.c_str(), commandLine.data(), nullptr,
                                          nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    const DWORD error = ::GetLastError();
    ::CloseHandle(null);
    if (!started)
        throw std::runtime_error(program + " could not be started, error " + std::to_string(error));
    for (HANDLE handle : {process.hProcess, process.hThread})
        if (handle != nullptr)
            ::CloseHandle(handle);
    const auto deadline = std::chrono::steady_clock::now() + kProgramTimeLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollPause);
    }
    return true;
}

bool Exists(const std::filesystem::path& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool TakesNewFiles(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / "PROBE.NEW";
    HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

} // namespace

bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
}

void MakeSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target) {
    if (!RunUnix("/bin/ln", {"-s", UnixPath(target), UnixPath(link)}, [&] { return Exists(link); }))
        throw std::runtime_error("no link could be made at " + link.string());
}

void RemoveFolderTree(const std::filesystem::path& folder) {
    // Only a program whose work is still to show can be waited for.
    if (!Exists(folder))
        return;
    if (!RunUnix("/bin/rm", {"-rf", UnixPath(folder)}, [&] { return !Exists(folder); }))
        throw std::runtime_error(folder.string() + " could not be removed");
}

TUnwritableFolder::TUnwritableFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    const std::string unix = UnixPath(folder_);
    auto refuses = [&] { return !TakesNewFiles(folder_); };
    // Root ignores permission bits, so it sets the immutable flag; a user
    // cannot set that flag, and is stopped by the bits.
    immutable_ = RunUnix("/usr/bin/chattr", {"+i", unix}, refuses);
    holds_ = immutable_ || RunUnix("/bin/chmod", {"a-w", unix}, refuses);
}

TUnwritableFolder::~TUnwritableFolder() {
    try {
        auto takes = [&] { return TakesNewFiles(folder_); };
        if (immutable_)
            RunUnix("/usr/bin/chattr", {"-i", UnixPath(folder_)}, takes);
        else
            RunUnix("/bin/chmod", {"u+w", UnixPath(folder_)}, takes);
    } catch (const std::exception&) {
        // A folder left unwritable only fails the removal of the scratch
        // drive, which the runner reports.
    }
}

} // namespace quorbin::test
