/*
 * Asks the image layer for an image's partitions and turns them into an aligned text table. Each
 * partition becomes a row of eight text cells; PartitionTable then measures the columns over the
 * finished rows, so no cell is padded before all are known. ListPartitions sends the table to one
 * stream and refusals or remarks to the other, so a script reading the first meets nothing but the
 * table.
 */
#include "partitions_command.h"

#include "refusal_status.h"

#include "boot_store.h"
#include "disk_image.h"
#include "disk_image_layout.h"
#include "exit_status.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>
#include <vector>

namespace quorbin {

namespace {

constexpr std::string_view kColumnGap = "  ";
constexpr std::string_view kEmptyCell = "-";
constexpr std::string_view kOpenedMark = "*";

std::string FatTypeName(TFatType type) {
    switch (type) {
    case TFatType::Fat12:
        return "FAT12";
    case TFatType::Fat16:
        return "FAT16";
    case TFatType::Fat32:
        return "FAT32";
    }
    return "FAT"; // not reached: every type is named above
}

std::string TypeCell(const TListedPartition& partition) {
    // No type means that the entry is the one volume of an image without a partition table. RowOf
    // makes the same test to put "-" for the number and the active mark.
    if (!partition.Type)
        return "no partition table";
    // A type of 6 reads "0x06", four characters and the closing null. A type without a known name
    // is shown by this number alone.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", *partition.Type);
    const std::string_view name = PartitionTypeName(*partition.Type);
    return name.empty() ? std::string(hex) : std::string(hex) + " " + std::string(name);
}

// In the largest binary unit that leaves a whole number, with one decimal.
std::string SizeCell(std::uint64_t bytes) {
    constexpr std::array<const char*, 4> kUnits = {"KiB", "MiB", "GiB", "TiB"};
    // Counting starts in KiB, so 512 bytes read "0.5 KiB". 1572864 bytes are 1536 KiB, divided
    // once more to "1.5 MiB". Past TiB there is no further unit and the number just grows.
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < kUnits.size()) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

// The label's bytes as they are, but for control bytes, which would break
// the line up.
std::string LabelCell(const std::string& label) {
    if (label.empty())
        return std::string(kEmptyCell);
    std::string shown = label;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, count as
    // below 0x20 and turn into "?".
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

std::string SystemFileCell(TSystemFilePresence presence) {
    switch (presence) {
    case TSystemFilePresence::NoVolume:
        return std::string(kEmptyCell);
    case TSystemFilePresence::Missing:
        return "no";
    case TSystemFilePresence::Held:
        return "yes";
    case TSystemFilePresence::Waiting:
        return "waiting";
    case TSystemFilePresence::Unreadable:
        return "unreadable";
    }
    return std::string(kEmptyCell); // not reached
}

std::string FatCell(const TListedPartition& partition) {
    // The reason for having no FAT volume comes before any FAT type, and is shown in its own
    // words.
    if (!partition.NoFatVolume.empty())
        return partition.NoFatVolume;
    if (partition.FatType)
        return FatTypeName(*partition.FatType);
    return std::string(kEmptyCell); // the extended partition
}

using TRow = std::vector<std::string>;

TRow RowOf(const TListedPartition& partition) {
    const bool table = partition.Type.has_value();
    // The cells must keep the order and the number of the titles in PartitionTable, which sizes
    // its widths from the title row and indexes them by the cells of every row.
    return {partition.Opened ? std::string(kOpenedMark) : std::string(),
            table ? std::to_string(partition.Number) : std::string(kEmptyCell),
            TypeCell(partition),
            !table             ? std::string(kEmptyCell)
            : partition.Active ? "yes"
                               : "no",
            SizeCell(partition.Length),
            LabelCell(partition.Label),
            SystemFileCell(partition.SystemFile),
            FatCell(partition)};
}

} // namespace

std::string PartitionTable(const TPartitionListing& listing) {
    std::vector<TRow> rows = {
        {"OPEN", "PART", "TYPE", "ACTIVE", "SIZE", "LABEL", kSystemFileName, "FAT"}};
    for (const TListedPartition& partition : listing.Partitions)
        rows.push_back(RowOf(partition));
    // The titles are measured too, so a column is never narrower than its title: "SIZE" over
    // "512.0 MiB" gives 9, and the next column starts two spaces later.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const TRow& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    std::string text;
    for (const TRow& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            std::string cell = row[column];
            if (column + 1 < row.size())
                cell.resize(widths[column], ' ');
            line += cell + (column + 1 < row.size() ? std::string(kColumnGap) : std::string());
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    return text;
}

int ListPartitions(const std::filesystem::path& image, std::ostream& out, std::ostream& err) {
    auto listed = ListDiskImagePartitions(image, kSystemFileName);
    if (const std::string* error = std::get_if<std::string>(&listed)) {
        err << "quorbin: " << *error << "\n";
        return StatusOfImageRefusal(*error, image);
    }
    const TPartitionListing& listing = std::get<TPartitionListing>(listed);
    out << PartitionTable(listing);
    // The flush brings out a failure that buffering still hides, and the test also catches an
    // insertion that failed before it.
    if (!out.flush()) {
        err << "quorbin: the partitions could not be written out\n";
        return kExitFileFailed;
    }
    // Beside the table, which stays one line per partition for scripts.
    if (!listing.NoneOpened.empty())
        err << "quorbin: without --partition none is opened: " << listing.NoneOpened << "\n";
    return kExitDone;
}

} // namespace quorbin
