#include "standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <streambuf>

namespace quorbin {

namespace {

// Hands every character to the C stream, which does the buffering.
class TCStreamBuffer : public std::streambuf {
public:
    explicit TCStreamBuffer(std::FILE* file) : file_(file) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return static_cast<std::streamsize>(
            std::fwrite(text, 1, static_cast<std::size_t>(count), file_));
    }
    int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

private:
    std::FILE* file_;
};

} // namespace

std::ostream& StandardOutput() {
    static TCStreamBuffer buffer(stdout);
    static std::ostream stream(&buffer);
    return stream;
}

std::string StandardOutputFailure() {
    // A write that failed earlier left the stream bad and the C stream's
    // error set, with errno still saying why; a failure of this last flush
    // sets errno itself.
    const bool flushed = static_cast<bool>(StandardOutput().flush()) && std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout))
        return {};
    const int error = errno;
    return error != 0 ? std::strerror(error) : "the output was not all written";
}

std::ostream& StandardError() {
    static TCStreamBuffer buffer(stderr);
    static std::ostream stream(&buffer);
    return stream;
}

} // namespace quorbin
