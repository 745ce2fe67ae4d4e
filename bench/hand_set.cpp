// The yardstick of `quorbin --set`: the least a correct edit of one key of
// [Options] does, written by hand. It reads the file, replaces the key's
// value (or adds the key after the section's header), writes a temporary file
// in the same folder, flushes it, renames it over the file and flushes the
// folder. No copies, no attributes, no checks beyond these.
//   hand_set FILE KEY VALUE
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The file with the key set: the value of its line in [Options] replaced,
// or a new line after the section's header (a new section at the end).
std::string Edited(const std::string& text, std::string_view key, std::string_view value) {
    bool inOptions = false;
    std::size_t afterHeader = std::string::npos;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        std::size_t next = end == std::string::npos ? text.size() : end + 1;
        std::size_t contentEnd = end == std::string::npos ? text.size() : end;
        if (contentEnd > start && text[contentEnd - 1] == '\r')
            --contentEnd;
        std::string_view line = Trimmed(std::string_view(text).substr(start, contentEnd - start));
        if (!line.empty() && line.front() == '[') {
            inOptions = SameName(Trimmed(line.substr(1, line.find(']') - 1)), "Options");
            if (inOptions && afterHeader == std::string::npos)
                afterHeader = next;
        } else if (inOptions) {
            std::size_t equals = line.find('=');
            if (equals != std::string_view::npos &&
                SameName(Trimmed(line.substr(0, equals)), key)) {
                std::size_t valueStart = text.find('=', start) + 1;
                return text.substr(0, valueStart) + std::string(value) + text.substr(contentEnd);
            }
        }
        start = next;
    }
    std::string line = std::string(key) + "=" + std::string(value) + "\r\n";
    if (afterHeader == std::string::npos)
        return text + "[Options]\r\n" + line;
    return text.substr(0, afterHeader) + line + text.substr(afterHeader);
}

bool WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: hand_set FILE KEY VALUE\n");
        return 2;
    }
    const std::string file = argv[1];
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        std::perror(file.c_str());
        return 1;
    }
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    if (::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::perror(file.c_str());
        return 1;
    }
    ::close(fd);

    const std::string edited = Edited(text, argv[2], argv[3]);
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    const std::string temporary = folder + "/~hand_set.tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777);
    if (fd < 0 || !WriteAll(fd, edited) || ::fsync(fd) != 0 || ::close(fd) != 0 ||
        ::rename(temporary.c_str(), file.c_str()) != 0) {
        std::perror(temporary.c_str());
        ::unlink(temporary.c_str());
        return 1;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0 || ::fsync(folderFd) != 0) {
        std::perror(folder.c_str());
        return 1;
    }
    ::close(folderFd);
    return 0;
}
