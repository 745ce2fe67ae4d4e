/*
 * Carries out --restore and --show-copy on a store that is already open, and turns the outcome
 * into an exit status with at most one message on err. A failure the store throws as
 * EBootFileError gets its status from StatusOfFileError.
 */
#include "copy_command.h"

#include "exit_status.h"
#include "refusal_status.h"

#include <ostream>
#include <string>

namespace quorbin {

int RestoreCopyCommand(const TBootStore& store, TStoreCopy copy, std::ostream& err) {
    // Stays empty when the replaced file was kept. A restore that fails as a whole throws instead,
    // so the two endings can be reported differently.
    std::error_code notKept;
    try {
        notKept = store.RestoreCopy(copy);
    } catch (const EBootFileError& error) {
        err << "quorbin: " << error.Detail() << "\n";
        return StatusOfFileError(error.Cause());
    }
    if (notKept) {
        // The copy is back, but the way back to the replaced text is not.
        err << "quorbin: " << CopyFileName(copy) << " was put back as " << kSystemFileName
            << ", but the file it replaced could not be kept: Unable to write to "
            << store.SaveCopy().string() << ": " << notKept.message() << "\n";
        return kExitFileFailed;
    }
    return kExitDone;
}

int ShowCopyCommand(const TBootStore& store, TStoreCopy copy, std::ostream& out,
                    std::ostream& err) {
    std::string bytes;
    try {
        bytes = store.ReadCopy(copy);
    } catch (const EBootFileError& error) {
        err << "quorbin: " << error.Detail() << "\n";
        return StatusOfFileError(error.Cause());
    }
    // The flush belongs to the test: with buffered output, a full disk may show only when the
    // bytes are really written.
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush()) {
        err << "quorbin: the copy could not be written out\n";
        return kExitFileFailed;
    }
    return kExitDone;
}

} // namespace quorbin
