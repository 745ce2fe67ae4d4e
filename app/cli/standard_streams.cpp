#include "standard_streams.h"

#include <cstdio>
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

std::ostream& StandardError() {
    static TCStreamBuffer buffer(stderr);
    static std::ostream stream(&buffer);
    return stream;
}

} // namespace quorbin
