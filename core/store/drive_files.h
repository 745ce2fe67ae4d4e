// Where the store's files live: the root of a Windows drive, be it a folder
// on this machine or the boot volume inside a disk image. The store's load
// and save are written once, above this interface.
#pragma once

#include "file_services.h"
#include "folder_lock.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace quorbin {

class TDriveFiles {
public:
    virtual ~TDriveFiles() = default;

    // The text that names a file of the drive's root in messages: a path, or
    // the image and the file in it.
    virtual std::string DisplayName(std::string_view name) const = 0;

    // A file of the root read whole, as ReadRegularFile reads one.
    virtual TFileRead Read(std::string_view name) const = 0;

    // The file's DOS attribute byte; empty where none is kept or it cannot
    // be read.
    virtual std::optional<std::uint32_t> ReadAttributes(std::string_view name) const = 0;
    virtual bool WriteAttributes(std::string_view name, std::uint32_t attributes) const = 0;

    // Replaces the file all at once: afterwards it is the old file or the
    // new one, never a mix. `mode` is the permission bits a folder gives the
    // new file, where files carry such bits.
    virtual std::error_code Replace(std::string_view name, std::span<const std::string_view> pieces,
                                    TFlush flush, std::optional<unsigned> mode) const = 0;

    // Held by every change of the files, from the read it rests on to its
    // last write: another Quorbin's change of the same drive waits for it.
    virtual std::variant<std::unique_ptr<TDriveLock>, std::error_code> Lock() const = 0;

    // The start of every change, with the lock held: checks what the change
    // rests on, removes what a killed save left behind, and puts back under
    // its name a complete new file that was waiting to take one of `names`.
    // An error when the drive must not be changed (a damaged volume), with
    // nothing written, or when putting things right failed.
    virtual std::error_code RemoveSaveLeftovers(std::span<const std::string_view> names) const = 0;
};

} // namespace quorbin
