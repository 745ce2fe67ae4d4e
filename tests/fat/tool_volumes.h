// FAT volumes made for the tests by mkfs.fat and filled by mtools, held in
// a disk in memory with guard bytes around the volume; fsck.fat and mtools
// look at them through a scratch file. The tools run without a shell, with
// a time limit and a configuration of our own.
#pragma once

#include "memory_disks.h"
#include "test_files.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorbin::test {

struct TVolumeFormat {
    int FatBits = 12;
    std::uint32_t SectorBytes = 512;
    std::uint32_t SectorsPerCluster = 1;
    std::uint64_t Kilobytes = 1024;
    std::uint32_t RootEntries = 0; // 0 leaves mkfs.fat's choice
    int FatCount = 2;
};

// What fsck.fat may report of a volume without the test failing.
enum TFsckAllowance : unsigned {
    kFsckClean = 0,
    kFsckLostClusters = 1,
    kFsckFatsDiffer = 2,
    kFsckDirtyBit = 4,
};

class TToolVolume {
public:
    // Guard bytes this long lie before and after the volume in the disk.
    static constexpr std::uint64_t kGuardBytes = 64 * 1024;

    explicit TToolVolume(const TVolumeFormat& format);

    TMemoryDisk& Disk() { return disk_; }
    std::uint64_t Offset() const { return kGuardBytes; }
    std::string VolumeBytes() const;
    // Whether the guard bytes before and after the volume are as made.
    bool GuardsIntact() const;

    // An mtools command on the volume ("mcopy", arguments naming "::/X");
    // its output, and its exit status in `status` or the test fails.
    std::string Mtools(const std::string& tool, std::vector<std::string> arguments,
                       int* status = nullptr);
    // The same for a tool that only reads.
    std::string MtoolsReading(const std::string& tool, std::vector<std::string> arguments);
    void Put(std::string_view name, std::string_view bytes, std::string_view attributes = "");
    // Several files in one mcopy.
    void PutMany(const std::vector<std::pair<std::string, std::string>>& files);
    std::string Get(std::string_view name);
    // mattrib's letters: "ASHR" for 0x27.
    std::string AttributeLetters(std::string_view name);
    // The root's entries as mdir lists them, long names where there are.
    std::vector<std::string> Listing();

    // The lines of `fsck.fat -n`'s report beyond what `allowed` permits,
    // empty when there are none.
    std::string FsckProblems(unsigned allowed = kFsckClean);

private:
    std::string SaveVolume(); // the volume's bytes to the scratch file, its path
    void LoadVolume();        // and back, after a tool changed them
    std::string RunMtools(const std::string& tool, std::vector<std::string> arguments, int* status,
                          bool changes);
    TScratchFolder scratch_;
    TMemoryDisk disk_;
    std::uint64_t volumeBytes_ = 0;
    std::string saved_; // what the scratch file holds, so that it is written only when changed
};

// Runs a program for at most a minute without a shell, HOME and MTOOLSRC
// pointing at `home`; its exit status, and output and errors together.
int RunTestTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& home, std::string& output);

} // namespace quorbin::test
