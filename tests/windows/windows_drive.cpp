/*
 * Ties all work at the drive root to a marker file: clearing the root asks for the drive path
 * first, so a missing marker throws before anything is deleted. Attributes go straight through
 * kernel32.
 */
#include "windows_drive.h"

#include "file_services.h"

#include <stdexcept>
#include <system_error>

#include <windows.h>

namespace quorbin::test {

namespace {
constexpr const char* kDrive = "Q:\\";
constexpr const char* kMarker = "Q:\\QUORBIN.DRV";
} // namespace

std::filesystem::path ScratchDrive() {
    DWORD marker = ::GetFileAttributesA(kMarker);
    if (marker == INVALID_FILE_ATTRIBUTES || (marker & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw std::runtime_error("Q: is no scratch drive: run the tests through "
                                 "tests/windows/wine-run.sh");
    return kDrive;
}

unsigned long AttributesOf(const std::filesystem::path& path) {
    // A path that cannot be read gives INVALID_FILE_ATTRIBUTES, which has every bit set, so
    // compare with it before testing single attribute bits.
    return ::GetFileAttributesA(path.string().c_str());
}

void ClearScratchDriveRoot() {
    const std::filesystem::path drive = ScratchDrive();
    for (const char* name : {"MSDOS.SYS", "MSDOS.BAK", "MSDOS.INI"}) {
        const std::string path = (drive / name).string();
        std::error_code ignored; // the file may be a folder a test made, or missing
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(path, ignored);
    }
    RemoveTemporaryFiles(drive);
}

} // namespace quorbin::test
