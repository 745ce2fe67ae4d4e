/*
 * Feeds arbitrary bytes to the qcow2 engine through an in-memory file that counts writes, and
 * compares a sample of the disk before and after three writes. The first sample is taken before
 * any write, so the count must still be zero after it. Two models of the sample, old bytes and
 * possible new bytes, then follow each write. A second engine, opened on a copy of the resulting
 * file, is held against them.
 */
#include "qcow2_properties.h"

#include "qcow2_disk.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quorbin::fuzz {

namespace {

// Beyond this the file refuses to grow (a device without space): a
// damaged image may have its next cluster far behind its end.
constexpr std::uint64_t kMostFileBytes = 16u * 1024 * 1024;
constexpr std::uint64_t kPiece = 512;

class TFuzzFile : public TContainerFile {
public:
    explicit TFuzzFile(std::string bytes) : bytes_(std::move(bytes)) {}
    std::error_code ReadAt(std::uint64_t offset, std::span<char> bytes) const override {
        // The first test makes the subtraction valid; adding offset and length instead could wrap
        // round for a huge offset.
        if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset)
            return PastEndOfFile();
        std::copy_n(bytes_.data() + offset, bytes.size(), bytes.data());
        return {};
    }
    std::error_code WriteAt(std::uint64_t offset, std::span<const char> bytes) override {
        // Counted before the space check, so an attempt that fails still counts as writing.
        ++writes_;
        if (offset > kMostFileBytes || bytes.size() > kMostFileBytes - offset)
            return std::make_error_code(std::errc::no_space_on_device);
        // A write beyond the end fills the gap with zeros, as a sparse file would.
        if (bytes_.size() < offset + bytes.size())
            bytes_.resize(static_cast<std::size_t>(offset + bytes.size()), '\0');
        std::copy(bytes.begin(), bytes.end(), bytes_.data() + offset);
        return {};
    }
    std::error_code Size(std::uint64_t& size) const override {
        size = bytes_.size();
        return {};
    }
    std::error_code Flush() override { return {}; }
    int Writes() const { return writes_; }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    int writes_ = 0;
};

// A request for a backing file is answered with an error text, so the check depends on nothing but
// the input.
TParentOpener NoParent() {
    return [](const std::string&) -> std::variant<std::shared_ptr<const TDisk>, std::string> {
        return std::string("no backing file here");
    };
}

struct TWrite {
    std::uint64_t Offset;
    std::string Bytes;
};

// The pieces of the disk looked at: its start, its end and the written
// places with a piece around each.
std::vector<std::uint64_t> Pieces(std::uint64_t size, const std::vector<TWrite>& writes) {
    std::vector<std::uint64_t> pieces;
    // Rounds the start down to a whole piece and stops at the disk's end. With a disk of 65536
    // bytes, the write of 1000 at 32768 asks for 32256 to 34280 and gives the pieces at 32256,
    // 32768, 33280 and 33792.
    auto add = [&](std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t at = from / kPiece * kPiece; at < std::min(to, size); at += kPiece)
            pieces.push_back(at);
    };
    add(0, 16 * kPiece);
    add(size > 8 * kPiece ? size - 8 * kPiece : 0, size);
    for (const TWrite& write : writes)
        add(write.Offset > kPiece ? write.Offset - kPiece : 0,
            write.Offset + write.Bytes.size() + kPiece);
    // The ranges overlap on a small disk; each piece must be looked at once, in order.
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    return pieces;
}

// Each piece's bytes, or nothing where it does not read.
std::vector<std::optional<std::string>> ReadPieces(const TDisk& disk,
                                                   const std::vector<std::uint64_t>& pieces) {
    std::vector<std::optional<std::string>> read;
    for (std::uint64_t at : pieces) {
        // The last piece is shorter when the size is no multiple of 512: a disk of 1300 bytes ends
        // with a piece of 276.
        std::string bytes(static_cast<std::size_t>(std::min(kPiece, disk.Size() - at)), '\0');
        // A true result from Read means failure. Such a piece stays empty and is left out of the
        // later comparison.
        read.push_back(disk.Read(at, bytes) ? std::nullopt : std::optional(bytes));
    }
    return read;
}

} // namespace

std::string Qcow2Problem(std::string_view input) {
    auto file = std::make_shared<TFuzzFile>(std::string(input));
    auto opened = OpenQcow2Disk(file, NoParent());
    if (std::holds_alternative<std::string>(opened))
        return file->Writes() == 0 ? "" : "a refused image was written";
    TDisk& disk = *std::get<std::unique_ptr<TDisk>>(opened);
    const std::uint64_t size = disk.Size();
    if (size == 0)
        return file->Writes() == 0 ? "" : "the open wrote";
    std::vector<TWrite> writes;
    // The ranges may overlap on a small disk: with 1000 bytes they are 0 to 600, 500 to 1000 and
    // 700 to 1000. They are written in this order, and a later one wins.
    for (const auto& [at, length, fill] :
         {std::tuple{std::uint64_t{0}, std::uint64_t{600}, 'a'},
          std::tuple{size / 2, std::uint64_t{1000}, 'b'},
          std::tuple{size > 300 ? size - 300 : 0, std::uint64_t{300}, 'c'}}) {
        const std::uint64_t bytes = std::min(length, size - at);
        writes.push_back({at, std::string(static_cast<std::size_t>(bytes), fill)});
    }
    const std::vector<std::uint64_t> pieces = Pieces(size, writes);
    const std::vector<std::optional<std::string>> before = ReadPieces(disk, pieces);
    if (file->Writes() != 0)
        return "the open or a read wrote";

    // What each byte of the pieces may read as afterwards: the old byte,
    // or (where a write failed) the new one too.
    std::vector<std::optional<std::string>> expected = before;
    std::vector<std::optional<std::string>> alternative = before;
    const bool writable = !Qcow2WriteRefusal(disk);
    for (const TWrite& write : writes) {
        const bool done = !disk.Write(write.Offset, write.Bytes);
        if (done && !writable)
            return "an image only to be read took a write";
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (!expected[i])
                continue;
            for (std::uint64_t at = pieces[i]; at < pieces[i] + expected[i]->size(); ++at) {
                if (at < write.Offset || at >= write.Offset + write.Bytes.size())
                    continue;
                const char byte = write.Bytes[static_cast<std::size_t>(at - write.Offset)];
                (*alternative[i])[static_cast<std::size_t>(at - pieces[i])] = byte;
                // After a success both models hold the new byte; after a failure only the
                // alternative does, so either value is accepted.
                if (done)
                    (*expected[i])[static_cast<std::size_t>(at - pieces[i])] = byte;
            }
        }
        if (done) {
            std::string back(write.Bytes.size(), '\0');
            if (disk.Read(write.Offset, back) || back != write.Bytes)
                return "a write did not read back at once";
        }
    }
    // The file still holds the bytes that opened at the start, so opening them again would show
    // nothing new.
    if (file->Writes() == 0)
        return "";
    if (!writable)
        return "an image only to be read was written";

    // A fresh engine on a copy of the bytes sees only what reached the file, not what the first
    // one may still hold in memory.
    auto again = OpenQcow2Disk(std::make_shared<TFuzzFile>(file->Bytes()), NoParent());
    if (std::string* refused = std::get_if<std::string>(&again))
        return "the image written through no longer opens: " + *refused;
    const std::vector<std::optional<std::string>> after =
        ReadPieces(*std::get<std::unique_ptr<TDisk>>(again), pieces);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!expected[i])
            continue;
        if (!after[i])
            return "the piece at " + std::to_string(pieces[i]) + " read before and no longer does";
        // Where no write failed the two models are equal, so just one value passes.
        for (std::size_t j = 0; j < after[i]->size(); ++j)
            if ((*after[i])[j] != (*expected[i])[j] && (*after[i])[j] != (*alternative[i])[j])
                return "byte " + std::to_string(pieces[i] + j) +
                       " of the disk reads neither as before nor as written";
    }
    return "";
}

} // namespace quorbin::fuzz
