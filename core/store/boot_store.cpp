#include "boot_store.h"

#include "drive_files.h"
#include "folder_files.h"
#include "option_keys.h"
#include "profile.h"
#include "store_errors.h"
#include "text_to_integer.h"

#include <array>
#include <functional>
#include <system_error>

namespace quorbin {

namespace {

constexpr std::array<std::string_view, 3> kStoreFileNames = {kSystemFileName, kStartCopyName,
                                                             kSaveCopyName};

void ClearProtection(const TDriveFiles& files) {
    // A file whose attributes cannot be read or set is read as it is.
    if (std::optional<std::uint32_t> attributes = files.ReadAttributes(kSystemFileName))
        files.WriteAttributes(kSystemFileName, (*attributes & 0xFFFFu) & kLoadClearingMask);
}

// The owner's write permission: a copy is a convenience file that its user
// may edit or delete, whatever protection the system file had when read.
constexpr unsigned kOwnerWritable = 0200;

// A copy of the file as read, with the file's permission bits and the
// owner's write permission, as the window's copies get them from a start
// that took the read-only mark off first.
std::error_code KeepCopy(const TDriveFiles& files, std::string_view copy,
                         const TFileRead& systemFile, TFlush flush) {
    const std::string_view bytes = systemFile.Bytes;
    std::optional<unsigned> mode = systemFile.Mode;
    if (mode)
        *mode |= kOwnerWritable;
    return files.Replace(copy, std::span<const std::string_view>(&bytes, 1), flush, mode);
}

// A copy is a convenience: a failure to make one is ignored.
void WriteCopy(const TDriveFiles& files, std::string_view copy, const TFileRead& systemFile) {
    if (systemFile.Result == TReadResult::Read)
        (void)KeepCopy(files, copy, systemFile, TFlush::No);
}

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

TBootOptions ReadBootOptions(const TProfile& profile) {
    TBootOptions options;
    for (const TBootKey& key : kBootKeyTable)
        SetFromInteger(options, key,
                       ReadIntegerValue(profile, kOptionsSection, key.Name, key.LoadDefault));
    return options;
}

} // namespace

const char* CopyFileName(TStoreCopy copy) {
    return copy == TStoreCopy::Start ? kStartCopyName : kSaveCopyName;
}

EBootFileError::EBootFileError(const std::filesystem::path& systemFile, TStep step,
                               std::error_code cause)
    : std::runtime_error("Unable to write to " + systemFile.string()),
      detail_((step == TStep::Read ? "Unable to read " : "Unable to write to ") +
              systemFile.string() + ": " + cause.message()),
      cause_(cause) {}

EBootFileChanged::EBootFileChanged(const std::filesystem::path& systemFile)
    : std::runtime_error(systemFile.string() + " has changed since it was read") {}

TSystemFileStamp::TSystemFileStamp(TState state, std::string_view bytes)
    : state_(state), size_(bytes.size()), digest_(std::hash<std::string_view>{}(bytes)) {}

std::int32_t ReadIntegerValue(const TProfile& profile, std::string_view section,
                              std::string_view key, std::int32_t defaultValue) {
    std::optional<std::string> text = profile.ReadValue(section, key);
    std::optional<std::int32_t> value = text ? TextToInteger(*text) : std::nullopt;
    return value.value_or(defaultValue);
}

std::string NoSystemFileRefusal(const std::filesystem::path& folder) {
    // Built by appending: GCC 12 at -O3 takes "'" + std::string for an
    // overlapping copy (-Wrestrict).
    std::string text = "'";
    text += folder.string();
    text += "' holds no ";
    text += kSystemFileName;
    text += ": choose the root folder of the Windows drive";
    return text;
}

TBootStore::TBootStore(const std::filesystem::path& driveFolder)
    : TBootStore(std::make_unique<const TFolderFiles>(driveFolder)) {}

TBootStore::TBootStore(std::unique_ptr<const TDriveFiles> files)
    : files_(std::move(files)), systemFile_(files_->DisplayName(kSystemFileName)),
      startCopy_(files_->DisplayName(kStartCopyName)),
      saveCopy_(files_->DisplayName(kSaveCopyName)) {}

TBootStore::TBootStore(TBootStore&&) noexcept = default;
TBootStore& TBootStore::operator=(TBootStore&&) noexcept = default;
TBootStore::~TBootStore() = default;

std::unique_ptr<TDriveLock> TBootStore::LockDrive() const {
    auto lock = files_->Lock();
    if (const std::error_code* busy = std::get_if<std::error_code>(&lock))
        throw EBootFileError(systemFile_, EBootFileError::TStep::Write, *busy);
    return std::move(std::get<std::unique_ptr<TDriveLock>>(lock));
}

// The read a change rests on, with the drive's lock held: what a killed save
// left put right first. Only a file that is not there may be started afresh;
// one that cannot be read must not be replaced by the keys alone.
TFileRead TBootStore::ReadForChange() const {
    if (std::error_code error = files_->RemoveSaveLeftovers(kStoreFileNames))
        throw EBootFileError(systemFile_, EBootFileError::TStep::Write, error);
    TFileRead found = files_->Read(kSystemFileName);
    if (found.Result == TReadResult::Failed)
        throw EBootFileError(systemFile_, EBootFileError::TStep::Read, found.Error);
    return found;
}

// The steps of every save, after its read: the edit, the all or nothing
// write, then the copies of the file as found and the protection. The copies
// come after the write, so that a save that fails leaves the copies as they
// were; a window's save cut between the two still has the file as found in
// its start copy.
void TBootStore::WriteEdited(TFileRead found, std::initializer_list<const char*> copies,
                             const std::function<void(TProfile&)>& edit) const {
    TProfile profile(std::string(found.Bytes));
    if (!profile.Writable())
        throw EBootFileError(systemFile_, EBootFileError::TStep::Write, TStoreError::WideText);
    edit(profile);
    const std::vector<std::string_view> pieces = profile.Pieces();
    if (std::error_code error = files_->Replace(kSystemFileName, pieces, TFlush::Yes, std::nullopt))
        throw EBootFileError(systemFile_, EBootFileError::TStep::Write, error);
    for (const char* copy : copies)
        WriteCopy(*files_, copy, found);
    // The settings are saved; a file that cannot carry the attributes stays without.
    files_->WriteAttributes(kSystemFileName, ProtectionAttributes);
}

// The steps of every start: what a killed save left put right, the
// protection off, then the file as found read and kept as the start copy.
TBootLoad TBootStore::Load() const {
    std::unique_ptr<TDriveLock> lock;
    auto taken = files_->Lock();
    if (const std::error_code* error = std::get_if<std::error_code>(&taken)) {
        // Another save holds the drive: the start must not take the
        // protection off nor rewrite the start copy under it.
        if (*error == TStoreError::DriveBusy)
            throw EBootFileError(systemFile_, EBootFileError::TStep::Write, *error);
        // A drive where no lock can be made is read as it is: the save's own
        // lock and check guard what it writes.
    } else {
        lock = std::move(std::get<std::unique_ptr<TDriveLock>>(taken));
    }
    if (std::error_code error = files_->RemoveSaveLeftovers(kStoreFileNames))
        throw EBootFileError(systemFile_, EBootFileError::TStep::Write, error);
    ClearProtection(*files_);
    TFileRead read = files_->Read(kSystemFileName);
    WriteCopy(*files_, kStartCopyName, read);

    TBootLoad load;
    load.Stamp = StampOf(read);
    if (read.Result == TReadResult::Failed)
        load.ReadProblem = "Unable to read " + systemFile_.string() + ": " + read.Error.message();
    load.Options = ReadBootOptions(
        TProfile(read.Result == TReadResult::Read ? std::move(read.Bytes) : std::string()));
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
    const std::unique_ptr<TDriveLock> lock = LockDrive();
    TFileRead found = ReadForChange();
    // Compared with the lock held: nothing can land between this check and
    // the write.
    if (loaded && StampOf(found) != *loaded)
        throw EBootFileChanged(systemFile_);
    WriteEdited(std::move(found), {kSaveCopyName}, [&](TProfile& profile) {
        for (const TBootKey& key : kBootKeyTable)
            profile.WriteValue(kOptionsSection, key.Name, ValueText(options, key));
    });
}

TOptionsReading TBootStore::ReadOptions() const {
    TFileRead read = files_->Read(kSystemFileName);
    if (read.Result != TReadResult::Read)
        throw EBootFileError(systemFile_, EBootFileError::TStep::Read, read.Error);
    const TProfile profile(std::move(read.Bytes));
    TOptionsReading reading{ReadBootOptions(profile), profile.ReadSection(kOptionsSection)};
    std::erase_if(reading.OtherKeys,
                  [](const TProfileEntry& entry) { return IsBootKeyName(entry.Key); });
    return reading;
}

// A start and a save in one change: the protection is not taken off first,
// since the new file replaces the old one whole, so a failure has nothing to
// put back.
void TBootStore::SetOptionValues(std::span<const TProfileEntry> values) const {
    const std::unique_ptr<TDriveLock> lock = LockDrive();
    TFileRead found = ReadForChange();
    WriteEdited(std::move(found), {kStartCopyName, kSaveCopyName}, [&](TProfile& profile) {
        for (const TProfileEntry& value : values)
            profile.WriteValue(kOptionsSection, value.Key, value.Value);
    });
}

std::string TBootStore::ReadCopy(TStoreCopy copy) const {
    const char* name = CopyFileName(copy);
    TFileRead read = files_->Read(name);
    if (read.Result == TReadResult::Missing)
        throw EBootFileError(files_->DisplayName(name), EBootFileError::TStep::Read,
                             std::make_error_code(std::errc::no_such_file_or_directory));
    if (read.Result == TReadResult::Failed)
        throw EBootFileError(files_->DisplayName(name), EBootFileError::TStep::Read, read.Error);
    return std::move(read.Bytes);
}

// The system file first, so that a failure leaves every file as it was; the
// text it replaced is then kept, flushed, as the way back. A cut between the
// two leaves the copy put back and MSDOS.INI as it was.
std::error_code TBootStore::RestoreCopy(TStoreCopy copy) const {
    const std::unique_ptr<TDriveLock> lock = LockDrive();
    const TFileRead found = ReadForChange();
    const std::string bytes = ReadCopy(copy);
    const std::string_view piece = bytes;
    if (std::error_code error =
            files_->Replace(kSystemFileName, std::span<const std::string_view>(&piece, 1),
                            TFlush::Yes, std::nullopt))
        throw EBootFileError(systemFile_, EBootFileError::TStep::Write, error);
    std::error_code kept;
    if (found.Result == TReadResult::Read)
        kept = KeepCopy(*files_, kSaveCopyName, found, TFlush::Yes);
    // The copy is back; a file that cannot carry the attributes stays without.
    files_->WriteAttributes(kSystemFileName, ProtectionAttributes);
    return kept;
}

} // namespace quorbin
