// mkfs.fat, mtools and fsck.fat on the FAT tests' volumes.
#include "tool_volumes.h"

#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorbin::test {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kOutputLimit = 16u * 1024 * 1024;
// Text, because it is passed as the first argument of `timeout`, which ends a tool that hangs.
constexpr const char* kToolSeconds = "60";
constexpr char kGuardByte = '\x5A';
// Read and written by every mtools run: no checks skipped, long names made
// where a name needs one, nothing of the user's.
constexpr const char* kMtoolsConfiguration = "mtools_skip_check=0\n"
                                             "mtools_lower_case=0\n"
                                             "mtools_no_vfat=0\n"
                                             "mtools_twenty_four_hour_clock=1\n";

// The sbin folders are tried only when FindTool gives nothing, as mkfs.fat and fsck.fat often lie
// there, outside a user's PATH. The result is empty when the program is nowhere.
std::string ProgramPath(const std::string& name) {
    std::string program = FindTool(name);
    for (const char* folder : {"/usr/sbin/", "/sbin/"})
        if (program.empty() && fs::exists(folder + name))
            program = folder + name;
    return program;
}

// What fsck.fat says of every volume, and the findings each allowance covers.
struct TFsckLine {
    // Compared with the beginning of a line, so leading spaces count.
    std::string_view Start;
    unsigned Allowance; // 0: always allowed
};
constexpr TFsckLine kFsckLines[] = {
    {"fsck.fat ", 0},
    {"Leaving filesystem unchanged.", 0},
    {"Free cluster summary uninitialized", 0},
    {"Reclaimed ", kFsckLostClusters},
    {"FATs differ but appear to be intact.", kFsckFatsDiffer},
    {"  Using first FAT.", kFsckFatsDiffer},
    {"Dirty bit is set.", kFsckDirtyBit},
    {" Automatically removing dirty bit.", kFsckDirtyBit},
};

} // namespace

// Returns the tool's exit status, or -1 when it is not installed or could not be started. The
// output holds standard output followed by standard error, so a warning also ends up in what Get
// returns.
int RunTestTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& home, std::string& output) {
    const std::string path = ProgramPath(program);
    if (path.empty()) {
        output = program + " is not installed";
        return -1;
    }
    std::vector<std::string> limited = {kToolSeconds, path};
    limited.insert(limited.end(), arguments.begin(), arguments.end());
    // LC_ALL=C keeps the messages in the English that kFsckLines matches, and MTOOLSRC points to
    // the configuration the constructor wrote in the same folder.
    const TToolResult result = RunTool(
        ProgramPath("timeout"), limited,
        {"HOME=" + home, "MTOOLSRC=" + home + "/mtoolsrc", "LC_ALL=C", "TZ=UTC"}, kOutputLimit);
    output = result.Output + result.Errors;
    return result.Started ? result.ExitStatus : -1;
}

// Makes the volume as a file with mkfs.fat, then keeps it in memory between two runs of guard
// bytes. The volume therefore starts at kGuardBytes, not 0, and a write just before or after it
// shows in GuardsIntact.
TToolVolume::TToolVolume(const TVolumeFormat& format) : disk_("") {
    WriteBytes(scratch_ / "mtoolsrc", kMtoolsConfiguration);
    const fs::path image = scratch_ / "volume.img";
    std::vector<std::string> arguments = {"-a", // no alignment: the sizes asked are the sizes made
                                          "-C",
                                          "-F",
                                          std::to_string(format.FatBits),
                                          "-S",
                                          std::to_string(format.SectorBytes),
                                          "-s",
                                          std::to_string(format.SectorsPerCluster),
                                          "-f",
                                          std::to_string(format.FatCount)};
    // Zero leaves the number of root entries to mkfs.fat.
    if (format.RootEntries != 0)
        arguments.insert(arguments.end(), {"-r", std::to_string(format.RootEntries)});
    arguments.insert(arguments.end(), {image.string(), std::to_string(format.Kilobytes)});
    std::string output;
    EXPECT_EQ(RunTestTool("mkfs.fat", arguments, scratch_.Path().string(), output), 0) << output;
    const std::string volume = ReadBytes(image);
    volumeBytes_ = volume.size();
    disk_ = TMemoryDisk(std::string(kGuardBytes, kGuardByte) + volume +
                        std::string(kGuardBytes, kGuardByte));
}

std::string TToolVolume::VolumeBytes() const {
    return disk_.Bytes().substr(kGuardBytes, volumeBytes_);
}

// The size is compared first: on a disk that had shrunk, the last substr could start past the end
// and throw.
bool TToolVolume::GuardsIntact() const {
    const std::string& bytes = disk_.Bytes();
    return bytes.size() == volumeBytes_ + 2 * kGuardBytes &&
           bytes.substr(0, kGuardBytes) == std::string(kGuardBytes, kGuardByte) &&
           bytes.substr(kGuardBytes + volumeBytes_) == std::string(kGuardBytes, kGuardByte);
}

// Brings the image file up to date with the disk in memory and returns its path. `saved_` mirrors
// the file's contents, so both must change together.
std::string TToolVolume::SaveVolume() {
    // Only the blocks that changed since the file was last written or read:
    // a FAT32 volume is tens of megabytes, a save changes a few sectors.
    constexpr std::size_t kBlock = 64 * 1024;
    const fs::path image = scratch_ / "volume.img";
    const std::string_view volume(disk_.Bytes().data() + kGuardBytes, volumeBytes_);
    // True on the first call, when `saved_` is still empty: the whole volume is written.
    if (saved_.size() != volumeBytes_) {
        WriteBytes(image, volume);
        saved_ = std::string(volume);
        return image.string();
    }
    // Opened for reading too, because opening for output alone would empty the file and lose the
    // blocks skipped below.
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    for (std::size_t at = 0; at < volumeBytes_; at += kBlock) {
        // The last block may be short: 100 KB would go as 64 KB and 36 KB.
        const std::size_t length = std::min<std::size_t>(kBlock, volumeBytes_ - at);
        if (volume.compare(at, length, saved_, at, length) == 0)
            continue;
        out.seekp(static_cast<std::streamoff>(at));
        out.write(volume.data() + at, static_cast<std::streamsize>(length));
        saved_.replace(at, length, volume.substr(at, length));
    }
    if (!out)
        ADD_FAILURE() << "cannot write " << image;
    return image.string();
}

// Takes the tool's changes back into memory. It reads straight into `saved_`, which must already
// have the volume's length, so SaveVolume has to come first. If the read fails, the disk keeps its
// bytes.
void TToolVolume::LoadVolume() {
    std::ifstream in(scratch_ / "volume.img", std::ios::binary);
    in.read(saved_.data(), static_cast<std::streamsize>(volumeBytes_));
    ASSERT_TRUE(in.good() && in.gcount() == static_cast<std::streamsize>(volumeBytes_));
    // Replaces as many bytes as it puts in, so the guards stay where they are.
    disk_.Bytes().replace(kGuardBytes, volumeBytes_, saved_);
}

std::string TToolVolume::Mtools(const std::string& tool, std::vector<std::string> arguments,
                                int* status) {
    return RunMtools(tool, std::move(arguments), status, true);
}

// For tools that only read: the image is written out but not loaded back, so whatever the tool did
// to the file would not reach the disk in memory.
std::string TToolVolume::MtoolsReading(const std::string& tool,
                                       std::vector<std::string> arguments) {
    return RunMtools(tool, std::move(arguments), nullptr, false);
}

// Each run goes out through SaveVolume and, if it changes the volume, back through LoadVolume. A
// caller that passes `status` judges the exit status itself; otherwise anything but 0 fails the
// test.
std::string TToolVolume::RunMtools(const std::string& tool, std::vector<std::string> arguments,
                                   int* status, bool changes) {
    arguments.insert(arguments.begin(), {"-i", SaveVolume()});
    std::string output;
    const int exitStatus = RunTestTool(tool, arguments, scratch_.Path().string(), output);
    if (status)
        *status = exitStatus;
    else
        EXPECT_EQ(exitStatus, 0) << tool << " failed: " << output;
    if (changes)
        LoadVolume();
    return output;
}

// Replaces a file of that name without asking (-o). Attributes need a second run, as mattrib takes
// each as a word of its own: "+r +h +s" becomes three arguments before the path.
void TToolVolume::Put(std::string_view name, std::string_view bytes, std::string_view attributes) {
    const fs::path file = scratch_ / "file-to-copy";
    WriteBytes(file, bytes);
    Mtools("mcopy", {"-o", file.string(), "::/" + std::string(name)});
    if (attributes.empty())
        return;
    std::vector<std::string> arguments;
    std::istringstream words{std::string(attributes)};
    for (std::string word; words >> word;)
        arguments.push_back(word);
    arguments.push_back("::/" + std::string(name));
    Mtools("mattrib", arguments);
}

// Copies all the files in one mcopy run, which saves writing and loading the image for each. The
// sources carry their final names, since a folder as target keeps them.
void TToolVolume::PutMany(const std::vector<std::pair<std::string, std::string>>& files) {
    // With no files mcopy would be given a target and no source.
    if (files.empty())
        return;
    TScratchFolder sources;
    std::vector<std::string> arguments = {"-o"};
    for (const auto& [name, bytes] : files) {
        WriteBytes(sources / name, bytes);
        arguments.push_back((sources / name).string());
    }
    arguments.push_back("::/");
    Mtools("mcopy", arguments);
}

std::string TToolVolume::Get(std::string_view name) {
    return MtoolsReading("mtype", {"::/" + std::string(name)});
}

std::string TToolVolume::AttributeLetters(std::string_view name) {
    const std::string text = MtoolsReading("mattrib", {"-X", "::/" + std::string(name)});
    std::string letters;
    // Stops at the colon of "::/", or the S's of a name such as MSDOS.SYS would count as
    // attributes.
    for (char c : text)
        if (c == 'A' || c == 'S' || c == 'H' || c == 'R')
            letters += c;
        else if (c == ':')
            break;
    return letters;
}

std::vector<std::string> TToolVolume::Listing() {
    const std::string listing = MtoolsReading("mdir", {"-a", "-b", "::/"});
    std::vector<std::string> names;
    std::istringstream lines(listing);
    // With -b each entry is a line with its full path; dropping the three characters of "::/"
    // leaves the name, long where there is one.
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("::/"))
            names.push_back(line.substr(3));
    return names;
}

// Returns the lines that neither the table nor `allowed` explains, so an empty result means
// nothing unexpected. With -n fsck.fat changes nothing, and the image is not loaded back.
std::string TToolVolume::FsckProblems(unsigned allowed) {
    std::string output;
    const int status =
        RunTestTool("fsck.fat", {"-n", SaveVolume()}, scratch_.Path().string(), output);
    std::string problems;
    // Status 1 only says that something was found, and the lines below decide whether it is
    // allowed. Others, such as -1 for a tool that did not run, are problems in themselves.
    if (status != 0 && status != 1)
        problems = "fsck.fat ended with status " + std::to_string(status) + "\n";
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // The closing summary: "volume.img: 3 files, 12/2000 clusters".
        bool explained = line.empty() || (line.find(": ") != std::string::npos &&
                                          line.find(" files, ") != std::string::npos);
        // "Reclaimed 3 unused clusters" is explained only if `allowed` has kFsckLostClusters; a
        // line that matches no entry is reported whatever is allowed.
        for (const TFsckLine& known : kFsckLines)
            if (line.starts_with(known.Start) &&
                (known.Allowance == 0 || (allowed & known.Allowance) != 0))
                explained = true;
        if (!explained)
            problems += line + "\n";
    }
    return problems;
}

} // namespace quorbin::test
