// The loop devices are listed in /sys/block, each attached one with a
// "loop" folder; the kernel tells the device and inode it reads through
// LOOP_GET_STATUS64, or, for a user who may not open the device, the path
// in backing_file says where to look. Processes' open files are the links
// in /proc/<pid>/fd, their open flags in /proc/<pid>/fdinfo.
#include "image_lock_holders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quorbin {

namespace {

namespace fs = std::filesystem;

struct TIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TIdentity&) const = default;
};

// Without asking a FUSE or network file system's server for fresh
// attributes: a hung one must not hang the look (device and inode are
// the kernel's own).
std::optional<TIdentity> IdentityOfPath(const std::string& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_DONT_SYNC, STATX_INO, &status) != 0)
        return std::nullopt;
    return TIdentity{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino};
}

// The names in a folder of /proc or /sys; none when it cannot be read (a
// process that has just ended, another user's).
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// A small text file of /proc or /sys, whole; empty when it cannot be read.
std::string ReadSmallFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    constexpr std::size_t kLimit = 4096; // a path, a name, a few flags
    text.resize(kLimit);
    in.read(text.data(), static_cast<std::streamsize>(kLimit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The file a loop device reads through: from the kernel where the device
// may be opened, else from the path it shows.
std::optional<TIdentity> LoopBacking(const std::string& name) {
    const std::string device = "/dev/" + name;
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct loop_info64 info {};
        const bool known = ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
        ::close(fd); // only read from
        if (known)
            return TIdentity{static_cast<dev_t>(info.lo_device), static_cast<ino_t>(info.lo_inode)};
    }
    // No such device node here, or no right to open it: the path the
    // kernel shows leads to the file unless it was removed (" (deleted)").
    const std::string backing = ReadSmallFile("/sys/block/" + name + "/loop/backing_file");
    if (backing.empty())
        return std::nullopt;
    return IdentityOfPath(backing);
}

std::optional<std::string> AttachedLoopDevice(const TIdentity& image) {
    for (const std::string& name : FolderNames("/sys/block")) {
        struct stat folder {};
        if (!name.starts_with("loop") ||
            ::stat(("/sys/block/" + name + "/loop").c_str(), &folder) != 0)
            continue; // not a loop device, or one with no file behind it
        if (LoopBacking(name) == image)
            return "/dev/" + name;
    }
    return std::nullopt;
}

// Whether the open file's flags in fdinfo allow writing.
bool OpenForWriting(const std::string& fdinfo) {
    constexpr std::string_view kFlags = "flags:";
    const std::size_t at = fdinfo.find(kFlags);
    if (at == std::string::npos)
        return false;
    const unsigned long flags = std::strtoul(fdinfo.c_str() + at + kFlags.size(), nullptr, 8);
    const unsigned long access = flags & O_ACCMODE;
    return access == O_WRONLY || access == O_RDWR;
}

std::optional<std::string> WritingProcess(const TIdentity& image) {
    const std::string self = std::to_string(::getpid());
    for (const std::string& pid : FolderNames("/proc")) {
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        const std::string process = "/proc/" + pid;
        for (const std::string& fd : FolderNames(process + "/fd")) {
            if (IdentityOfPath(process + "/fd/" + fd) != image ||
                !OpenForWriting(ReadSmallFile(process + "/fdinfo/" + fd)))
                continue;
            return "is open for writing by process " + pid + " (" +
                   ReadSmallFile(process + "/comm") + ")";
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> FindImageHolder(const TOpenFile& file) {
    struct stat status {};
    if (::fstat(file.Native(), &status) != 0)
        return std::nullopt; // an open file always has its status; nothing to compare without
    const TIdentity image{status.st_dev, status.st_ino};
    if (std::optional<std::string> loop = AttachedLoopDevice(image))
        return "is attached to " + *loop;
    return WritingProcess(image);
}

} // namespace quorbin
