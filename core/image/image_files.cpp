#include "image_files.h"

#include "boot_store.h"
#include "open_file.h"
#include "temporary_file_names.h"
#include "tool_run.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

namespace quorbin {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRoot = "::/";
constexpr const char* kDiskLink = "disk";
constexpr const char* kNewFileName = "new-file";
constexpr std::size_t kListingLimit = 1024 * 1024;
constexpr std::size_t kAttributeTextLimit = 64;

// mtools reads /etc/mtools.conf and its variants, then ~/.mtoolsrc, then the
// file named by MTOOLSRC, and takes MTOOLS_* variables from the environment.
// It runs with a home folder of ours holding this file, read last, and no
// other variable of the user's: every setting that changes how it reads or
// names files is set here, whatever the system's files say.
constexpr const char* kMtoolsConfiguration = "mtools_skip_check=0\n"
                                             "mtools_fat_compatibility=0\n"
                                             "mtools_lower_case=0\n"
                                             "mtools_no_vfat=1\n"
                                             "mtools_dotted_dir=0\n"
                                             "mtools_name_numeric_tail=1\n"
                                             "mtools_twenty_four_hour_clock=1\n"
                                             "mtools_lock_timeout=10\n";

struct TAttributeLetter {
    char Letter;
    char Flag; // mattrib's option letter
    std::uint32_t Bit;
};
constexpr std::array<TAttributeLetter, 4> kAttributeLetters = {
    {{'R', 'r', 0x01}, {'H', 'h', 0x02}, {'S', 's', 0x04}, {'A', 'a', 0x20}}};

std::string InRoot(std::string_view name) {
    return std::string(kRoot) + std::string(name);
}

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string NewWorkFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorbin-image-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

std::vector<std::string> ToolEnvironment(const std::string& workFolder) {
    std::vector<std::string> environment = {"HOME=" + workFolder, "LC_ALL=C"};
    // File times in the volume are local times, as DOS keeps them.
    if (const char* zone = std::getenv("TZ"))
        environment.push_back(std::string("TZ=") + zone);
    return environment;
}

} // namespace

std::string WaitingName(std::string_view name) {
    return "~" + std::string(name);
}

TImageFiles::TImageFiles(std::string workFolder, std::string where, std::uint64_t offset,
                         std::shared_ptr<const void> keepAlive)
    : workFolder_(std::move(workFolder)), where_(std::move(where)), offset_(offset),
      keepAlive_(std::move(keepAlive)) {}

std::unique_ptr<TImageFiles> TImageFiles::Create(const std::string& disk, std::uint64_t offset,
                                                 std::string where,
                                                 std::shared_ptr<const void> keepAlive,
                                                 std::string& error) {
    if (FindTool("mtype").empty() || FindTool("mcopy").empty() || FindTool("mattrib").empty()) {
        error = "Disk images are read with mtools, which is not installed: install the "
                "package mtools";
        return nullptr;
    }
    std::string workFolder = NewWorkFolder();
    if (workFolder.empty()) {
        error = "Unable to make a temporary folder for mtools";
        return nullptr;
    }
    std::unique_ptr<TImageFiles> files(
        new TImageFiles(workFolder, std::move(where), offset, std::move(keepAlive)));
    std::error_code linkError;
    // mtools reads "name@@offset" from its image argument: the link keeps
    // whatever the image's own path holds out of that argument.
    fs::create_symlink(fs::absolute(disk, linkError), fs::path(workFolder) / kDiskLink, linkError);
    std::ofstream configuration(fs::path(workFolder) / ".mtoolsrc");
    configuration << kMtoolsConfiguration;
    configuration.close();
    if (linkError || !configuration) {
        error = "Unable to prepare mtools in " + workFolder;
        return nullptr;
    }
    return files;
}

TImageFiles::~TImageFiles() {
    std::error_code ignored; // a temporary folder left behind is only clutter
    fs::remove_all(workFolder_, ignored);
}

bool TImageFiles::Run(const char* tool, std::vector<std::string> arguments, std::size_t maxOutput,
                      std::string* output) const {
    if (hung_)
        return false;
    arguments.insert(arguments.begin(),
                     {"-i", workFolder_ + "/" + kDiskLink + "@@" + std::to_string(offset_)});
    TToolResult result =
        RunTool(FindTool(tool), arguments, ToolEnvironment(workFolder_), maxOutput);
    if (result.TimedOut)
        hung_ = ToolTimedOut("mtools' " + std::string(tool), kToolTimeLimit);
    if (output)
        *output = std::move(result.Output);
    return result.Started && result.ExitStatus == 0 && !result.OutputCut;
}

bool TImageFiles::Flush() const {
    // A flush reaches the disk through any descriptor of the file; on QEMU's
    // view it makes QEMU flush the image.
    TOpenFile disk;
    TOpenOptions options;
    options.Access = TFileAccess::ReadWrite;
    return !disk.Open(workFolder_ + "/" + kDiskLink, options) && !disk.Flush();
}

std::string TImageFiles::DisplayName(std::string_view name) const {
    return std::string(name) + " in " + where_;
}

std::optional<std::vector<std::string>> TImageFiles::RootNames() const {
    std::string listing;
    if (!Run("mdir", {"-a", "-b", std::string(kRoot)}, kListingLimit, &listing))
        return std::nullopt;
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        std::string_view line(listing.data() + start, end - start);
        if (line.starts_with(kRoot))
            line.remove_prefix(kRoot.size());
        if (line.ends_with('/'))
            line.remove_suffix(1);
        // DOS matches names in any letter case; a long name may keep lower case.
        if (!line.empty())
            names.push_back(UpperAscii(line));
        start = end + 1;
    }
    return names;
}

bool TImageFiles::HoldsSystemFile() const {
    const std::optional<std::vector<std::string>> names = RootNames();
    if (!names)
        return false;
    for (const std::string& name : *names)
        if (name == kSystemFileName || name == WaitingName(kSystemFileName))
            return true;
    return false;
}

TFileRead TImageFiles::Read(std::string_view name) const {
    TFileRead read;
    if (Run("mtype", {InRoot(name)}, kMaxSystemFileSize, &read.Bytes)) {
        read.Result = TReadResult::Read;
        return read;
    }
    read.Bytes.clear();
    if (hung_) {
        read.Error = hung_;
        return read;
    }
    const std::optional<std::vector<std::string>> names = RootNames();
    const std::string wanted = UpperAscii(name);
    bool present = !names;
    for (const std::string& found : names.value_or(std::vector<std::string>{}))
        present = present || found == wanted;
    read.Result = present ? TReadResult::Failed : TReadResult::Missing;
    if (present)
        read.Error = std::make_error_code(std::errc::io_error);
    return read;
}

std::optional<std::uint32_t> TImageFiles::ReadAttributes(std::string_view name) const {
    std::string text;
    if (!Run("mattrib", {"-X", InRoot(name)}, kAttributeTextLimit, &text))
        return std::nullopt;
    std::uint32_t attributes = 0;
    for (char c : text)
        for (const TAttributeLetter& letter : kAttributeLetters)
            if (c == letter.Letter)
                attributes |= letter.Bit;
    return attributes;
}

bool TImageFiles::WriteAttributes(std::string_view name, std::uint32_t attributes) const {
    // mattrib sets only these four bits; a FAT file's other bits mark a
    // folder or a volume label, which the store's files never are.
    std::vector<std::string> arguments;
    for (const TAttributeLetter& letter : kAttributeLetters)
        arguments.push_back(std::string((attributes & letter.Bit) ? "+" : "-") + letter.Flag);
    arguments.push_back(InRoot(name));
    return Run("mattrib", std::move(arguments), kAttributeTextLimit) && Flush();
}

bool TImageFiles::Remove(std::string_view name) const {
    return Run("mdel", {InRoot(name)}, kAttributeTextLimit);
}

bool TImageFiles::Rename(std::string_view from, std::string_view to) const {
    return Run("mren", {InRoot(from), InRoot(to)}, kAttributeTextLimit);
}

std::error_code TImageFiles::Replace(std::string_view name,
                                     std::span<const std::string_view> pieces, TFlush flush,
                                     std::optional<unsigned> /*mode: FAT files have none*/) const {
    // A tool that hung is the reason; any other failure says no more than this.
    auto failed = [this] { return hung_ ? hung_ : std::make_error_code(std::errc::io_error); };
    const fs::path newFile = fs::path(workFolder_) / kNewFileName;
    {
        std::ofstream out(newFile, std::ios::binary | std::ios::trunc);
        for (std::string_view piece : pieces)
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        out.close();
        if (!out)
            return failed();
    }
    std::mt19937 random(std::random_device{}());
    const std::string temporary = NewTemporaryFileName(random);
    const std::string waiting = WaitingName(name);
    const auto names = RootNames();
    if (!names)
        return failed();
    auto present = [&](const std::string& wanted) {
        for (const std::string& found : *names)
            if (found == wanted)
                return true;
        return false;
    };

    // 1. The new text under a temporary name: a save killed here leaves the
    //    old file and a temporary one, which the next start removes.
    if (!Run("mcopy", {"-D", "o", newFile.string(), InRoot(temporary)}, kAttributeTextLimit)) {
        Remove(temporary); // may not be there at all
        return failed();
    }
    // 2. Complete: it becomes the waiting file, which a start puts in place
    //    when the file itself is missing.
    if ((flush == TFlush::Yes && !Flush()) || (present(waiting) && !Remove(waiting)) ||
        !Rename(temporary, waiting)) {
        Remove(temporary); // may already be renamed
        return failed();
    }
    if (flush == TFlush::Yes && !Flush())
        return failed();
    // 3. The swap: the old file goes, the waiting one takes its name.
    if (present(UpperAscii(name)) && !Remove(name))
        return failed();
    if (!Rename(waiting, name) || (flush == TFlush::Yes && !Flush()))
        return failed();
    return {};
}

void TImageFiles::RemoveSaveLeftovers() const {
    const std::optional<std::vector<std::string>> names = RootNames();
    if (!names)
        return; // a volume that cannot be listed has nothing we could remove
    auto present = [&](std::string_view wanted) {
        for (const std::string& found : *names)
            if (found == wanted)
                return true;
        return false;
    };
    // Each step's failure leaves the leftover for the next start.
    for (const std::string& name : *names)
        if (IsTemporaryFileName(name))
            Remove(name);
    for (const char* name : {kSystemFileName, kStartCopyName, kSaveCopyName}) {
        const std::string waiting = WaitingName(name);
        if (!present(waiting))
            continue;
        if (present(name))
            Remove(waiting);
        else
            Rename(waiting, name);
    }
    Flush();
}

} // namespace quorbin
