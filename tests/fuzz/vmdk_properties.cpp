#include "vmdk_properties.h"

#include "recording_file.h"
#include "vmdk_disk.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace quorbin::fuzz {

namespace {

constexpr std::string_view kSeparator = "\n--extent--\n";
// Bytes read from each end of a disk, and written in each range: enough for
// several grains and tables, little enough for a run of many inputs.
constexpr std::uint64_t kReadBytes = 256 * 1024;
constexpr std::size_t kWriteBytes = 1500;

struct TFiles {
    std::shared_ptr<test::TRecordingFile> Image;
    std::map<std::string, std::shared_ptr<test::TRecordingFile>> Extents;
};

TFiles Split(std::string_view input) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = input.find(kSeparator, at);
        parts.push_back(input.substr(at, next == std::string_view::npos ? next : next - at));
        if (next == std::string_view::npos)
            break;
        at = next + kSeparator.size();
    }
    TFiles files;
    files.Image = std::make_shared<test::TRecordingFile>(std::string(parts[0]));
    for (std::size_t i = 1; i < parts.size(); ++i)
        files.Extents["e" + std::to_string(i)] =
            std::make_shared<test::TRecordingFile>(std::string(parts[i]));
    return files;
}

std::variant<std::unique_ptr<TDisk>, std::string> Open(const TFiles& files) {
    const TVmdkExtentOpener extents =
        [&files](
            const std::string& name) -> std::variant<std::shared_ptr<TContainerFile>, std::string> {
        auto found = files.Extents.find(name);
        if (found == files.Extents.end())
            return "no extent '" + name + "'";
        return std::shared_ptr<TContainerFile>(found->second);
    };
    const TParentOpener parent =
        [](const std::string&) -> std::variant<std::shared_ptr<const TDisk>, std::string> {
        return std::string("no parent here");
    };
    return OpenVmdkDisk(files.Image, extents, parent);
}

std::size_t WritesOf(const TFiles& files) {
    std::size_t writes = files.Image->Events().size();
    for (const auto& [name, file] : files.Extents)
        writes += file->Events().size();
    return writes;
}

std::string FirstSectorWritten(const TFiles& files) {
    const auto check = [](const test::TRecordingFile& file) {
        for (const test::TRecordingFile::TEvent& event : file.Events())
            if (!event.Flush && event.Offset < 512 && !event.Bytes.empty())
                return true;
        return false;
    };
    // The image's first sector is the descriptor's text when it is a file
    // of its own: its CID may be renewed there.
    const bool embedded = files.Image->Bytes().starts_with("KDMV");
    if (embedded && check(*files.Image))
        return "the image's header was written";
    for (const auto& [name, file] : files.Extents)
        if (file->Bytes().starts_with("KDMV") && check(*file))
            return "the header of extent " + name + " was written";
    return {};
}

struct TRange {
    std::uint64_t Offset;
    std::string Bytes;
};

} // namespace

std::string VmdkDiskProblem(std::string_view input) {
    TFiles files = Split(input);
    auto opened = Open(files);
    if (std::holds_alternative<std::string>(opened))
        return WritesOf(files) == 0 ? "" : "a refused image was written";
    std::unique_ptr<TDisk> disk = std::move(std::get<std::unique_ptr<TDisk>>(opened));
    const std::uint64_t size = disk->Size();

    // Reading writes nothing; failing is allowed (a NOACCESS extent), a
    // crash or an access outside a file is not.
    std::string bytes(static_cast<std::size_t>(std::min(size, kReadBytes)), '\0');
    (void)disk->Read(0, bytes); // its result is no property: only that it stays inside
    (void)disk->Read(size - bytes.size(), bytes);
    if (WritesOf(files) != 0)
        return "reading wrote into the files";

    // A write at the start, one across the middle and one at the end.
    std::vector<TRange> done;
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size, kWriteBytes));
    int seed = 0;
    for (const std::uint64_t at :
         {std::uint64_t{0}, size / 2 - std::min(size / 2, std::uint64_t{700}), size - length}) {
        std::string written(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            written[i] = static_cast<char>('a' + (i + 7 * seed) % 26);
        ++seed;
        // A write refused part way (into a read-only extent) may have put
        // down some of its bytes: nothing is promised after it.
        if (disk->Write(at, written))
            break;
        done.push_back({at, written});
    }
    (void)disk->Flush(); // memory files flush without fail
    const auto readsBack = [&](const TDisk& on, const char* when) -> std::string {
        for (std::size_t i = 0; i < done.size(); ++i) {
            std::string now(done[i].Bytes.size(), '\0');
            if (on.Read(done[i].Offset, now))
                return std::string("a range written cannot be read ") + when;
            std::string wanted = done[i].Bytes;
            // Later writes that overlap this range win.
            for (std::size_t j = i + 1; j < done.size(); ++j) {
                const std::uint64_t from = std::max(done[i].Offset, done[j].Offset);
                const std::uint64_t to =
                    std::min(done[i].Offset + wanted.size(), done[j].Offset + done[j].Bytes.size());
                for (std::uint64_t k = from; k < to; ++k)
                    wanted[k - done[i].Offset] = done[j].Bytes[k - done[j].Offset];
            }
            if (now != wanted)
                return "the write at " + std::to_string(done[i].Offset) + " reads back otherwise " +
                       when;
        }
        return {};
    };
    if (std::string problem = readsBack(*disk, "at once"); !problem.empty())
        return problem;
    if (std::string problem = FirstSectorWritten(files); !problem.empty())
        return problem;
    disk.reset();

    // Opened again from what the files hold now.
    TFiles again;
    again.Image = std::make_shared<test::TRecordingFile>(files.Image->Bytes());
    for (const auto& [name, file] : files.Extents)
        again.Extents[name] = std::make_shared<test::TRecordingFile>(file->Bytes());
    auto reopened = Open(again);
    if (std::string* refused = std::get_if<std::string>(&reopened))
        return "the image written no longer opens: " + *refused;
    return readsBack(*std::get<std::unique_ptr<TDisk>>(reopened), "after the next open");
}

} // namespace quorbin::fuzz
