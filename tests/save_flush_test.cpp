// The flushes of a save, seen from outside the store: this program defines
// fsync, fdatasync and rename itself, so that every call the store makes
// goes through here, is written down with the file it concerns, and then
// goes on to the kernel.
#include "boot_store.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct TCall {
    std::string What; // "flush" or "rename"
    std::string Path; // the file flushed, or the name renamed to
    std::string From; // for a rename, the name renamed from
};

std::vector<TCall>& Calls() {
    static std::vector<TCall> calls;
    return calls;
}

std::string PathOf(int fd) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    return length < 0 ? std::string() : std::string(path, static_cast<std::size_t>(length));
}

} // namespace

extern "C" int fsync(int fd) {
    Calls().push_back({"flush", PathOf(fd), {}});
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    Calls().push_back({"flush", PathOf(fd), {}});
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

extern "C" int rename(const char* from, const char* to) {
    Calls().push_back({"rename", to, from});
    return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace quorbin {
namespace {

namespace fs = std::filesystem;

TEST(SaveFlushes, TheNewFileBeforeItsRenameAndTheFolderAfter) {
    test::TScratchFolder drive;
    test::WriteBytes(drive / "MSDOS.SYS", test::Windows98SystemFile());
    TBootStore store(drive.Path());
    TBootOptions options = store.LoadBootOptions();
    options.BootMenu = true;
    const fs::path folder = fs::canonical(drive.Path());
    const fs::path systemFile = folder / "MSDOS.SYS";

    Calls().clear();
    store.SaveBootOptions(options);
    std::vector<TCall> calls = Calls();

    std::string seen;
    for (const TCall& call : calls)
        seen += call.What + " " + call.From + " " + call.Path + "\n";
    auto renameOver = std::find_if(calls.begin(), calls.end(), [&](const TCall& call) {
        return call.What == "rename" && call.Path == systemFile.string();
    });
    ASSERT_NE(renameOver, calls.end()) << seen;
    const std::string temporary = renameOver->From;
    auto flushOf = [&](auto from, auto to, const std::string& path) {
        return std::find_if(from, to, [&](const TCall& call) {
                   return call.What == "flush" && call.Path == path;
               }) != to;
    };
    EXPECT_TRUE(flushOf(calls.begin(), renameOver, temporary))
        << "the new file is not flushed before its rename:\n"
        << seen;
    EXPECT_TRUE(flushOf(renameOver + 1, calls.end(), folder.string()))
        << "the folder is not flushed after the rename:\n"
        << seen;
}

} // namespace
} // namespace quorbin
