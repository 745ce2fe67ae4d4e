// The text descriptor of a VMDK: the disk's identity (CID, the parent's
// CID and name), its kind (createType) and the extents that hold its
// sectors, one line each. It is a file of its own, or embedded in the
// first extent of a monolithicSparse image. Read with a plain loop over
// lines, every limit named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorbin {

// Far beyond any descriptor a tool writes (QEMU's embedded one has room for
// 10 KB; a descriptor of a 2 TB twoGbMaxExtent disk is about 40 KB).
inline constexpr std::size_t kMaxVmdkDescriptorBytes = 256 * 1024;
inline constexpr std::size_t kMaxVmdkDescriptorLine = 4096;
// A twoGbMaxExtent disk of 8 TB.
inline constexpr std::size_t kMaxVmdkExtents = 4096;
// The parentCID of a disk without a parent.
inline constexpr std::uint32_t kVmdkNoParentCid = 0xFFFFFFFFu;

enum class TVmdkExtentAccess { ReadWrite, ReadOnly, NoAccess };
enum class TVmdkExtentType { Flat, Sparse, Zero };

struct TVmdkExtentLine {
    TVmdkExtentAccess Access = TVmdkExtentAccess::ReadWrite;
    std::uint64_t Sectors = 0;
    TVmdkExtentType Type = TVmdkExtentType::Flat;
    std::string FileName;    // as spelt between the quotes; empty for a ZERO extent
    std::uint64_t Start = 0; // of a FLAT extent: the first sector in its file
    // Of an extent of a type QEMU opens but this program does not read
    // (VMFSSPARSE, SESPARSE), what the open refuses it with; else empty.
    std::string Unread;
};

struct TVmdkDescriptor {
    std::uint32_t Version = 0;
    std::uint32_t Cid = 0;
    // Where the CID's hex digits stand in the text, and how many there are:
    // a new CID is written over them in place.
    std::size_t CidAt = 0;
    std::size_t CidDigits = 0;
    std::uint32_t ParentCid = kVmdkNoParentCid;
    std::string CreateType;
    std::optional<std::string> ParentFileNameHint;
    std::vector<TVmdkExtentLine> Extents;
    // The disk data base (ddb.adapterType = "ide"...), kept as found.
    std::vector<std::pair<std::string, std::string>> Ddb;
};

// The descriptor in `text`, which ends at its first NUL byte (an embedded
// descriptor fills its room with them); or what is wrong with it.
std::variant<TVmdkDescriptor, std::string> ParseVmdkDescriptor(std::string_view text);

// `digits` hex digits of `cid`, as a CID is spelt in the descriptor.
std::string VmdkCidText(std::uint32_t cid, std::size_t digits);

// Whether an extent's name is a plain file name in the descriptor's own
// folder: not empty, no separator of any system, not "." or "..".
bool IsPlainVmdkFileName(std::string_view name);

} // namespace quorbin
