// A small FAT12/16/32 reader of its own for the fuzz target's properties:
// every file of every folder with its bytes, chains read through a chosen
// FAT copy. It shares no code with the volume layer it checks; its field
// offsets are its own. Every loop is bounded, so that a hostile image can
// neither make it loop nor make it read outside the bytes it is given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace quorbin::fuzz {

struct TTreeEntry {
    std::string Name; // the 8.3 name as stored, upper case, "NAME.EXT"
    bool Folder = false;
    // A file's chain, or a folder's slots, could be read whole.
    bool Readable = false;
    std::string Bytes; // a readable file's
};

struct TTreeListing {
    // The boot sector gave a geometry to read by, and the root could be read.
    bool Listed = false;
    // Every file and folder was reached within the reader's bounds.
    bool Complete = true;
    // By path: "IO.SYS", "WINDOWS/WIN.INI"; a name met twice in a folder
    // gets "#2", "#3" after it.
    std::map<std::string, TTreeEntry> Entries;
};

// What the boot sector says of the FAT copies.
struct TFatCopies {
    bool Known = false;
    unsigned Count = 0;
    unsigned Active = 0;  // the copy DOS reads
    bool Mirrored = true; // every copy written, not only the active one
    bool Equal = false;   // every copy holds the same bytes
};

TFatCopies ReadFatCopies(std::string_view volume);
TTreeListing ListTree(std::string_view volume, unsigned fatCopy);

} // namespace quorbin::fuzz
