// Saves the boot settings of a disk image over and over, BootDelay 2 and 3
// by turns, until it is killed.
#include "boot_store.h"
#include "disk_image.h"

#include <iostream>

int main(int argc, char* argv[]) {
    using namespace quorbin;
    if (argc != 2)
        return 2;
    for (int round = 0;; ++round) {
        auto opened = OpenDiskImage(argv[1], std::nullopt, TImageAccess::ReadWrite, "MSDOS.SYS");
        if (std::string* error = std::get_if<std::string>(&opened)) {
            std::cerr << *error << "\n";
            return 1;
        }
        TBootStore store(std::move(std::get<std::unique_ptr<TDriveFiles>>(opened)));
        TBootOptions options = store.LoadBootOptions();
        options.BootDelay = 2 + round % 2;
        store.SaveBootOptions(options);
    }
}
