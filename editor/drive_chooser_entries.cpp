#include "drive_chooser_entries.h"

#include "boot_store.h"
#include "image_formats.h"

namespace quorbin {

std::vector<TChooserEntry> DriveChooserEntries() {
    std::vector<TChooserEntry> entries{{"MSDOS.SYS and disk images", {kSystemFileName}}};
    for (const TImageFileKind& kind : ImageFileKinds()) {
        // A kind this build refuses is not offered: picking it would only
        // bring the refusal. "All files" still shows it.
        if (!OpensOnThisSystem(kind))
            continue;
        TChooserEntry entry{std::string(kind.Title), {}};
        for (std::string_view extension : kind.Extensions)
            entry.Patterns.push_back("*." + std::string(extension));
        entries.front().Patterns.insert(entries.front().Patterns.end(), entry.Patterns.begin(),
                                        entry.Patterns.end());
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace quorbin
