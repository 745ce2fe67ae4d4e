// The engine's entry points, called by the page's worker: the window
// tables, the look at a file the user gave, the open of its drive, and the
// user's events passed on to the window logic. Texts cross as UTF-8; what
// is returned stays valid until the next call.
#include "boot_store.h"
#include "disk_image.h"
#include "drive_target.h"
#include "form1_logic.h"
#include "json_text.h"
#include "layout_json.h"
#include "spin_edit_rules.h"
#include "vmdk_other_files.h"
#include "web_view.h"

#include <emscripten.h>

#include <memory>
#include <optional>
#include <string>

namespace quorbin {

namespace {

struct TSession {
    std::unique_ptr<TBootStore> Store;
    TWebView View;
    std::unique_ptr<TForm1Logic> Logic;
};

std::unique_ptr<TSession> session;
std::string answer;

const char* Answer(std::string text) {
    answer = std::move(text);
    return answer.c_str();
}

TForm1Control ControlAt(int row) {
    return static_cast<TForm1Control>(row);
}

std::string PresenceName(TSystemFilePresence presence) {
    switch (presence) {
    case TSystemFilePresence::NoVolume:
        return "NoVolume";
    case TSystemFilePresence::Missing:
        return "Missing";
    case TSystemFilePresence::Held:
        return "Held";
    case TSystemFilePresence::Waiting:
        return "Waiting";
    case TSystemFilePresence::Unreadable:
        return "Unreadable";
    }
    return "Unreadable";
}

std::string PartitionsJson(const TPartitionListing& listing) {
    std::string out = "{\"partitions\":[";
    bool first = true;
    for (const TListedPartition& partition : listing.Partitions) {
        out += first ? "" : ",";
        first = false;
        out += "{\"number\":" + std::to_string(partition.Number) +
               ",\"active\":" + (partition.Active ? "true" : "false") +
               ",\"length\":" + std::to_string(partition.Length) +
               ",\"label\":" + JsonString(partition.Label) +
               ",\"systemFile\":" + JsonString(PresenceName(partition.SystemFile)) +
               ",\"opened\":" + (partition.Opened ? "true" : "false") + "}";
    }
    return out + "],\"noneOpened\":" + JsonString(listing.NoneOpened) + "}";
}

} // namespace

} // namespace quorbin

using namespace quorbin;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* QuorbinLayouts() {
    return Answer(LayoutsJson());
}

// What the file at `path` (the user's file, in the worker's folder) is, as
// the desktop program's argument would be taken: {"refusal": text} or
// {"folder": path} for the system file itself, or {"image": path,
// "listing": partitions} for a disk image.
EMSCRIPTEN_KEEPALIVE const char* QuorbinLookAt(const char* path) {
    const TDriveTarget target = ResolveDrive(path);
    if (!target.Refusal.empty())
        return Answer("{\"refusal\":" + JsonString(target.Refusal) + "}");
    if (target.Folder)
        return Answer("{\"folder\":" + JsonString(target.Folder->string()) + "}");
    if (auto refusal = VmdkOtherFilesRefusal(*target.Image))
        return Answer("{\"refusal\":" + JsonString(*refusal) + "}");
    auto listing = ListDiskImagePartitions(*target.Image, kSystemFileName);
    if (std::string* refused = std::get_if<std::string>(&listing))
        return Answer("{\"refusal\":" + JsonString(*refused) + "}");
    return Answer("{\"image\":" + JsonString(target.Image->string()) +
                  ",\"listing\":" + PartitionsJson(std::get<TPartitionListing>(listing)) + "}");
}

// Opens the drive and fills the window: an image (partition 0 for the one
// the desktop program would take) or a folder. Returns the refusal, or an
// empty text once the window is filled.
EMSCRIPTEN_KEEPALIVE const char* QuorbinOpen(const char* path, int isImage, int partition) {
    session.reset();
    auto opened = std::make_unique<TSession>();
    if (isImage) {
        std::optional<int> chosen;
        if (partition > 0)
            chosen = partition;
        auto files = OpenDiskImage(path, chosen, TImageAccess::ReadWrite, kSystemFileName);
        if (std::string* refused = std::get_if<std::string>(&files))
            return Answer(*refused);
        opened->Store =
            std::make_unique<TBootStore>(std::move(std::get<std::unique_ptr<TDriveFiles>>(files)));
    } else {
        opened->Store = std::make_unique<TBootStore>(std::filesystem::path(path));
    }
    opened->Logic = std::make_unique<TForm1Logic>(*opened->Store, opened->View);
    opened->Logic->FormCreate();
    if (const auto& refusal = opened->Logic->StartRefusal())
        return Answer(*refusal);
    session = std::move(opened);
    return Answer("");
}

// Drops the drive: the image's files and disk let go.
EMSCRIPTEN_KEEPALIVE void QuorbinClose() {
    session.reset();
}

EMSCRIPTEN_KEEPALIVE void QuorbinCheckBoxChanged(int row, int checked) {
    if (session)
        session->Logic->CheckBoxChanged(ControlAt(row), checked != 0);
}

EMSCRIPTEN_KEEPALIVE void QuorbinSpinEditTextChanged(int row, const char* text) {
    if (session)
        session->Logic->SpinEditTextChanged(ControlAt(row), text);
}

// The spin edit's up (positive) or down button pressed `steps` times.
EMSCRIPTEN_KEEPALIVE void QuorbinSpinEditStepped(int row, int steps) {
    if (!session)
        return;
    const std::string text =
        SteppedSpinEditText(session->Logic->SpinEditText(ControlAt(row)), steps);
    session->Logic->SpinEditTextChanged(ControlAt(row), text);
    session->View.ShowSpinEditText(ControlAt(row), text);
}

EMSCRIPTEN_KEEPALIVE void QuorbinMenuDefaultClicked(int index) {
    if (session)
        session->Logic->MenuDefaultClicked(index);
}

EMSCRIPTEN_KEEPALIVE void QuorbinMouseMove(int row, int x, int y) {
    if (session)
        session->Logic->MouseMove(ControlAt(row), {x, y});
}

EMSCRIPTEN_KEEPALIVE void QuorbinButtonClicked(int row) {
    if (session)
        session->Logic->ButtonClicked(ControlAt(row));
}

EMSCRIPTEN_KEEPALIVE void QuorbinMenuChosen(int command) {
    if (session)
        session->Logic->MenuChosen(static_cast<TMenuCommand>(command));
}

// The page's user answered Yes to `question`: OK is clicked again, and the
// same question is answered Yes.
EMSCRIPTEN_KEEPALIVE void QuorbinAnswerYesAndSave(const char* question) {
    if (!session)
        return;
    session->View.AnswerYes(question);
    session->Logic->BitBtn1Click();
}

} // extern "C"
