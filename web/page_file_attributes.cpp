// The extended attributes the POSIX file services keep DOS attributes in,
// for the page's own files, which have none: a file the user gave the page
// carries no DOS attributes across the browser, so none is read, and a
// record to be kept is refused as by a file system without the attributes.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

extern "C" {

ssize_t fgetxattr(int, const char*, void*, std::size_t) {
    errno = ENODATA;
    return -1;
}

ssize_t lgetxattr(const char*, const char*, void*, std::size_t) {
    errno = ENODATA;
    return -1;
}

int fsetxattr(int, const char*, const void*, std::size_t, int) {
    errno = ENOTSUP;
    return -1;
}

int fremovexattr(int, const char*) {
    errno = ENOTSUP;
    return -1;
}

} // extern "C"
