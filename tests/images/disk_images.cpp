/*
 * Builds disk images and looks into their FAT volumes with outside tools, so that tests can judge
 * the store by something other than its own code. An image is given its size first, then its table
 * and file system, then its files, as each step writes into what the one before made. Every tool
 * runs through ToolStatus, and Tool adds the expectation that it succeeds. The text made by
 * VolumeAt tells mtools which volume is meant.
 */
#include "disk_images.h"

#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quorbin::test {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kOutputLimit = 64u * 1024 * 1024;

// mtools and dosfstools without the user's configuration files.
const fs::path& ToolHome() {
    // Made on the first call and kept until the program ends, so every tool run finds the same
    // home.
    static TScratchFolder home;
    return home.Path();
}

// Lowest byte first, as partition tables store numbers: 2111, or 0x083F, becomes 3F 08 00 00.
void PutLittle(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

// Returns the exit status, or -1 when the tool is not installed or did not start. The output
// pointer may be null.
int ToolStatus(const std::string& name, const std::vector<std::string>& arguments,
               std::string* output) {
    std::string program = FindTool(name);
    // mkfs.fat and fsck.fat are often kept in these folders, which an ordinary user's search path
    // may lack.
    for (const char* folder : {"/usr/sbin/", "/sbin/"})
        if (program.empty() && fs::exists(folder + name))
            program = folder + name;
    if (program.empty()) {
        ADD_FAILURE() << name << " is not installed";
        return -1;
    }
    // The C locale keeps messages in English; tests search them for words such as "bytes free" and
    // "lock".
    TToolResult result = RunTool(
        program, arguments, {"HOME=" + ToolHome().string(), "LC_ALL=C", "TZ=UTC"}, kOutputLimit);
    if (output)
        *output = result.Output + result.Errors;
    return result.Started ? result.ExitStatus : -1;
}

std::string Tool(const std::string& name, const std::vector<std::string>& arguments) {
    std::string output;
    const int status = ToolStatus(name, arguments, &output);
    EXPECT_EQ(status, 0) << name << " failed: " << output;
    return output;
}

void MakeEmptyImage(const fs::path& image, std::uint64_t bytes) {
    { std::ofstream create(image, std::ios::binary | std::ios::trunc); }
    // The file was emptied first, so all the bytes it gains here read as zero.
    fs::resize_file(image, bytes);
}

// Replaces the whole sector, so it must not be aimed at a volume's boot sector. Four entries fit:
// 446 + 4 * 16 = 510, where the end mark begins.
void WriteTable(const fs::path& image, std::uint64_t sector,
                const std::vector<TTableEntry>& entries) {
    std::string bytes(kSector, '\0');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The second entry starts at 446 + 16 = 462. The cylinder, head and sector fields are left
        // zero.
        const std::size_t at = 446 + 16 * i;
        bytes[at] = static_cast<char>(entries[i].Status);
        bytes[at + 4] = static_cast<char>(entries[i].Type);
        PutLittle(bytes, at + 8, entries[i].Start);
        PutLittle(bytes, at + 12, entries[i].Count);
    }
    bytes[510] = '\x55';
    bytes[511] = '\xAA';
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(sector * kSector));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

// The tool takes the offset in sectors but the length in blocks of 1024 bytes: 2880 sectors become
// 1440, and an odd count would lose its last sector.
void MakeFat(const fs::path& image, std::uint64_t sector, std::uint64_t sectors, int fatBits) {
    Tool("mkfs.fat", {"-F", std::to_string(fatBits), "-h", std::to_string(sector),
                      "--offset=" + std::to_string(sector), image.string(),
                      std::to_string(sectors * kSector / 1024)});
}

std::string VolumeAt(const fs::path& image, std::uint64_t sector) {
    // mtools reads the number after @@ as an offset in bytes: sector 63 is 32256.
    return image.string() + "@@" + std::to_string(sector * kSector);
}

void PutFile(const std::string& volume, std::string_view name, std::string_view bytes,
             std::string_view attributes) {
    TScratchFolder scratch;
    WriteBytes(scratch / "file", bytes);
    Tool("mcopy", {"-i", volume, (scratch / "file").string(), "::/" + std::string(name)});
    std::vector<std::string> arguments = {"-i", volume};
    std::string_view rest = attributes;
    // Cuts the attributes at single spaces, one argument each: "+r +h" gives two. An empty text
    // leaves the file as mcopy made it.
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        arguments.emplace_back(rest.substr(0, space));
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    arguments.push_back("::/" + std::string(name));
    if (!attributes.empty())
        Tool("mattrib", arguments);
}

std::string GetFile(const std::string& volume, std::string_view name) {
    // Without its text option mtype passes the bytes on unchanged, so CR LF stays comparable.
    return Tool("mtype", {"-i", volume, "::/" + std::string(name)});
}

std::string AttributesOf(const std::string& volume, std::string_view name) {
    std::string text = Tool("mattrib", {"-X", "-i", volume, "::/" + std::string(name)});
    // With the line's end trimmed, a file without attributes gives an empty text.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::vector<std::string> RootNames(const std::string& volume) {
    // -a lists hidden files too, and the system file is often one; -b gives one path to a line.
    const std::string listing = Tool("mdir", {"-a", "-b", "-i", volume, "::/"});
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(start, end - start);
        if (line.starts_with("::/"))
            names.push_back(line.substr(3));
        start = end + 1;
    }
    return names;
}

std::string CheckVolume(const fs::path& image, std::uint64_t sector, std::uint64_t sectors) {
    // The volume is cut out into a file of its own, because fsck.fat checks a file from its first
    // byte.
    TScratchFolder scratch;
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(sector * kSector));
    std::string bytes(sectors * kSector, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    WriteBytes(scratch / "volume", bytes);
    std::string report;
    if (ToolStatus("fsck.fat", {"-n", (scratch / "volume").string()}, &report) == 0)
        return {};
    return report;
}

} // namespace quorbin::test
