// The file that a folder's name itself stands for, never one that a link at
// the name leads to. A link on NTFS is a reparse point, which an open with
// FILE_FLAG_OPEN_REPARSE_POINT shows as such; Wine shows a Unix link as the
// plain file it leads to, even to that open, and deletes that file through
// it, so the name the system gives the open file is asked too. Every check
// is made on the handle that is then acted on, never by a second look-up of
// the name that a change in between could make wrong.
#pragma once

#include "open_file.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace quorbin {

// How to open: the CreateFileW access, sharing, creation and attributes.
struct TOwnFileOpen {
    std::uint32_t Access = 0;
    std::uint32_t Sharing = 0;
    std::uint32_t Creation = 0;
    std::uint32_t Attributes = 0; // of a file the open makes
};

// What the handle showed of the file.
struct TOwnFileFacts {
    std::uint32_t Attributes = 0;
    std::uint32_t Names = 0; // a file with a second name elsewhere has 2
};

// Opens `path` without following a link at its last name, and checks that
// the open file is a regular file with that name in that folder: no link or
// reparse point, folder or device. On failure the file stays closed and the
// error says why: the system's, TStoreError::LinkedName for a link,
// is_a_directory or invalid_argument.
std::error_code OpenOwnFile(const std::filesystem::path& path, const TOwnFileOpen& how,
                            TOpenFile& file, TOwnFileFacts* facts = nullptr);

// The link checks of OpenOwnFile alone, on a file opened by other means
// (with FILE_FLAG_OPEN_REPARSE_POINT, so that an NTFS link shows as one),
// which may be of any kind: TStoreError::LinkedName when it is reached
// through a link at the last name of `path`.
std::error_code CheckNoLink(const TOpenFile& file, const std::filesystem::path& path);

// The open file (opened with DELETE access) goes when its last handle
// closes: through the handle, so that it is the file checked that goes.
std::error_code DeleteWhenClosed(const TOpenFile& file);

// Sets the open file's attributes (opened with FILE_WRITE_ATTRIBUTES).
std::error_code SetAttributesOf(const TOpenFile& file, std::uint32_t attributes);

} // namespace quorbin
