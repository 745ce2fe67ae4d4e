// quorbin --partitions IMAGE: the partitions of a disk image as a table on
// standard output, and the one that an open without --partition takes.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace quorbin {

struct TPartitionListing;

// The listing as an aligned table: a header line, then one line per
// partition (or the one volume of an image without a partition table).
std::string PartitionTable(const TPartitionListing& listing);

// Lists the partitions of `image`; reads only. Returns the exit status, as
// --show's: 1 when the image is refused or the table cannot be written out.
int ListPartitions(const std::filesystem::path& image, std::ostream& out, std::ostream& err);

} // namespace quorbin
