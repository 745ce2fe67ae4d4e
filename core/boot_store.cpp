/*
 * Loads boot options from the system file and saves them back, reading the file whole, editing its
 * text as a profile and replacing it whole. A load also returns a stamp of what it read; a save
 * given that stamp refuses when the file on disk no longer matches it. Both saves share one
 * routine, which reads the file again so that the keys go into its present text. A load reports a
 * failed read in its result, while a save throws.
 */
#include "boot_store.h"

#include "file_services.h"
#include "profile.h"
#include "text_to_integer.h"

#include <functional>

namespace quorbin {

namespace {

// The mask takes off the bits of 0x27 and keeps the rest of the low 16: 0x827 becomes 0x800. Bits
// above the sixteenth are dropped before writing.
void ClearProtection(const std::filesystem::path& systemFile) {
    // A file whose attributes cannot be read or set is read as it is.
    if (std::optional<std::uint32_t> attributes = ReadFileAttributes(systemFile))
        WriteFileAttributes(systemFile, (*attributes & 0xFFFFu) & kLoadClearingMask);
}

// A copy is a convenience: a failure to make one is ignored.
void WriteCopy(const std::filesystem::path& copy, const TFileRead& systemFile) {
    // After a missing or failed read an earlier copy stays as it is, instead of giving way to an
    // empty one.
    if (systemFile.Result == TReadResult::Read)
        (void)ReplaceFile(copy, systemFile.Bytes, TFlush::No, systemFile.Mode);
}

// Missing and unreadable files have states of their own, so a missing file and an empty one get
// different stamps although size and digest agree.
TSystemFileStamp StampOf(const TFileRead& read) {
    switch (read.Result) {
    case TReadResult::Read:
        return TSystemFileStamp(TSystemFileStamp::TState::Read, read.Bytes);
    case TReadResult::Missing:
        return TSystemFileStamp(TSystemFileStamp::TState::Missing, {});
    case TReadResult::Failed:
        break;
    }
    return TSystemFileStamp(TSystemFileStamp::TState::Unreadable, {});
}

} // namespace

EBootFileError::EBootFileError(const std::filesystem::path& systemFile)
    : std::runtime_error("Unable to write to " + systemFile.string()) {}

EBootFileChanged::EBootFileChanged(const std::filesystem::path& systemFile)
    : std::runtime_error(systemFile.string() + " has changed since it was read") {}

// Only the size and a hash are kept, not the text. std::hash promises equal results only within
// one run of the program, so a stamp must not be stored for a later run.
TSystemFileStamp::TSystemFileStamp(TState state, std::string_view bytes)
    : state_(state), size_(bytes.size()), digest_(std::hash<std::string_view>{}(bytes)) {}

std::int32_t ReadIntegerValue(const TProfile& profile, std::string_view section,
                              std::string_view key, std::int32_t defaultValue) {
    std::optional<std::string> text = profile.ReadValue(section, key);
    std::optional<std::int32_t> value = text ? TextToInteger(*text) : std::nullopt;
    return value.value_or(defaultValue);
}

TBootStore::TBootStore(std::filesystem::path driveFolder)
    : systemFile_(driveFolder / kSystemFileName), startCopy_(driveFolder / kStartCopyName),
      saveCopy_(driveFolder / kSaveCopyName) {}

TBootLoad TBootStore::Load() const {
    ClearProtection(systemFile_);
    TFileRead read = ReadRegularFile(systemFile_);
    WriteCopy(startCopy_, read);

    TBootLoad load;
    // The stamp has to be taken here, while the bytes are still in place: the profile below moves
    // them out.
    load.Stamp = StampOf(read);
    if (read.Result == TReadResult::Failed)
        load.ReadProblem = "Unable to read " + systemFile_.string() + ": " + read.Error.message();
    // After a failed or missing read the profile starts from empty text.
    TProfile profile(read.Result == TReadResult::Read ? std::move(read.Bytes) : std::string());
    for (const TBootKey& key : kBootKeyTable)
        SetFromInteger(load.Options, key,
                       ReadIntegerValue(profile, kOptionsSection, key.Name, key.LoadDefault));
    return load;
}

void TBootStore::SaveBootOptions(const TBootOptions& options) const {
    Save(options, nullptr);
}

void TBootStore::SaveBootOptions(const TBootOptions& options,
                                 const TSystemFileStamp& loaded) const {
    Save(options, &loaded);
}

void TBootStore::Save(const TBootOptions& options, const TSystemFileStamp* loaded) const {
    TFileRead read = ReadRegularFile(systemFile_);
    // Only a file that is not there may be started afresh; one that cannot
    // be read must not be replaced by the eleven keys alone.
    if (read.Result == TReadResult::Failed)
        throw EBootFileError(systemFile_);
    // The comparison comes before the copy, so a refused save leaves the earlier save copy alone
    // too.
    if (loaded && StampOf(read) != *loaded)
        throw EBootFileChanged(systemFile_);
    WriteCopy(saveCopy_, read);

    TProfile profile(std::move(read.Bytes));
    for (const TBootKey& key : kBootKeyTable)
        profile.WriteValue(kOptionsSection, key.Name, ValueText(options, key));

    RemoveTemporaryFiles(systemFile_.parent_path());
    if (ReplaceFile(systemFile_, profile.Pieces(), TFlush::Yes))
        throw EBootFileError(systemFile_);
    // The settings are saved; a file that cannot carry the attributes stays without.
    WriteFileAttributes(systemFile_, ProtectionAttributes);
}

} // namespace quorbin
