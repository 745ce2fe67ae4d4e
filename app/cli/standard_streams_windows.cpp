// Standard output and standard error of quorbin.exe. A program of the GUI
// subsystem gets no console of its own: what it writes goes to the file or
// pipe it was handed (a redirection), else to the console of the program
// that started it, if any. Text reaches a console as UTF-16, so that every
// character of the program's UTF-8 shows whatever the console's code page;
// a file or pipe gets the bytes as they are, as on Linux.
#include "standard_streams.h"

#include <windows.h>

#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>

namespace quorbin {

namespace {

// Where one stream's text goes.
struct TDestination {
    HANDLE Handle = nullptr; // nullptr: nowhere
    bool Console = false;
};

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

// The output of the console of the process that started this one, attached
// at the first need and shared by both streams; nullptr when there is none.
HANDLE ParentConsole() {
    static const HANDLE console = [] {
        // Refused as already attached when the console came with the process,
        // as Wine hands it to a GUI program: that console is as good.
        if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::GetLastError() != ERROR_ACCESS_DENIED)
            return HANDLE{nullptr};
        const HANDLE output =
            ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        return output == INVALID_HANDLE_VALUE ? HANDLE{nullptr} : output;
    }();
    return console;
}

TDestination FindDestination(DWORD which) {
    HANDLE inherited = ::GetStdHandle(which);
    if (inherited == INVALID_HANDLE_VALUE)
        inherited = nullptr;
    const DWORD type = inherited ? ::GetFileType(inherited) : FILE_TYPE_UNKNOWN;
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE)
        return {inherited, false};
    if (type == FILE_TYPE_CHAR && IsConsole(inherited))
        return {inherited, true};
    // A console's handle is of use only once attached to that console.
    if (HANDLE console = ParentConsole()) {
        if (type == FILE_TYPE_CHAR && IsConsole(inherited))
            return {inherited, true};
        if (type != FILE_TYPE_CHAR)
            return {console, true};
    }
    // A device that is no console, as NUL.
    if (type == FILE_TYPE_CHAR)
        return {inherited, false};
    return {};
}

// The length of the longest start of `text` that does not end inside a UTF-8
// sequence that more bytes could still complete.
std::size_t CompleteLength(std::string_view text) {
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? size - back : size;
    }
    return size;
}

// Writes every byte handed to it at once (nothing is buffered, so nothing is
// lost at exit), except the start of a UTF-8 sequence on its way to a
// console, which waits for the rest.
class TWindowsStreamBuffer : public std::streambuf {
public:
    explicit TWindowsStreamBuffer(DWORD which) : which_(which) {}

    // Empty, or why a write failed.
    std::string Failure() const { return failure_; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return Write({&byte, 1}, false) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return Write({text, static_cast<std::size_t>(count)}, false) ? count : 0;
    }
    int sync() override { return Write({}, true) ? 0 : -1; }

private:
    bool Write(std::string_view bytes, bool all) {
        if (!failure_.empty())
            return false;
        if (!found_) {
            destination_ = FindDestination(which_);
            found_ = true;
        }
        if (!destination_.Handle) {
            if (bytes.empty())
                return true;
            failure_ = "there is no console, file or pipe to write to";
            return false;
        }
        if (!destination_.Console)
            return WriteBytes(bytes);
        pending_ += bytes;
        const std::size_t complete = all ? pending_.size() : CompleteLength(pending_);
        const bool written = WriteConsoleText(std::string_view(pending_).substr(0, complete));
        pending_.erase(0, complete);
        return written;
    }

    bool WriteBytes(std::string_view bytes) {
        while (!bytes.empty()) {
            DWORD written = 0;
            if (!::WriteFile(destination_.Handle, bytes.data(), static_cast<DWORD>(bytes.size()),
                             &written, nullptr))
                return Fail();
            bytes.remove_prefix(written);
        }
        return true;
    }

    bool WriteConsoleText(std::string_view text) {
        if (text.empty())
            return true;
        const int size = static_cast<int>(text.size());
        const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
        std::wstring_view rest = wide;
        while (!rest.empty()) {
            DWORD written = 0;
            if (!::WriteConsoleW(destination_.Handle, rest.data(), static_cast<DWORD>(rest.size()),
                                 &written, nullptr))
                return Fail();
            rest.remove_prefix(written);
        }
        return true;
    }

    bool Fail() {
        const std::error_code error(static_cast<int>(::GetLastError()), std::system_category());
        failure_ = error.message();
        return false;
    }

    DWORD which_;
    bool found_ = false;
    TDestination destination_;
    std::string pending_; // the start of a UTF-8 sequence for the console
    std::string failure_;
};

TWindowsStreamBuffer& OutputBuffer() {
    static TWindowsStreamBuffer buffer(STD_OUTPUT_HANDLE);
    return buffer;
}

} // namespace

std::ostream& StandardOutput() {
    static std::ostream stream(&OutputBuffer());
    return stream;
}

std::string StandardOutputFailure() {
    StandardOutput().flush();
    if (std::string failure = OutputBuffer().Failure(); !failure.empty())
        return failure;
    return StandardOutput() ? std::string() : "the output was not all written";
}

std::ostream& StandardError() {
    static TWindowsStreamBuffer buffer(STD_ERROR_HANDLE);
    static std::ostream stream(&buffer);
    return stream;
}

} // namespace quorbin
