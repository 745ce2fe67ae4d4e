// What the system file store's tests share across the portable and the
// platform-specific test files.
#pragma once

#include "boot_store.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace quorbin::test {

// A store on a scratch folder that stands for the drive root.
class BootStore : public ::testing::Test {
protected:
    TScratchFolder drive;
    TBootStore store{drive.Path()};
    std::filesystem::path SystemFile() const { return drive / "MSDOS.SYS"; }
    std::vector<std::string> FolderNames() const;
};

// Whatever stands where the system file should be, a load comes back with a
// record and without blocking.
struct TOddFile {
    const char* What;
    void (*Make)(const std::filesystem::path& systemFile);
    bool LogoOff; // the [Options] section is still found
};

inline void PrintTo(const TOddFile& c, std::ostream* out) {
    *out << c.What;
}

class BootStoreOddFile : public BootStore, public ::testing::WithParamInterface<TOddFile> {};

} // namespace quorbin::test
