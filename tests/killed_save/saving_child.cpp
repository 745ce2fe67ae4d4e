// Saves two records into the drive folder by turns until it is killed: the
// process that the killed-save test kills at random moments.
#include "boot_store.h"
#include "killed_save_records.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DRIVE\n", argv[0]);
        return 2;
    }
    try {
        quorbin::TBootStore store(argv[1]);
        for (;;) {
            store.SaveBootOptions(quorbin::test::RecordB());
            store.SaveBootOptions(quorbin::test::RecordA());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
