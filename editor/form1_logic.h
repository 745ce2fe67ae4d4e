// What the main window does, whatever draws it: which control shows which
// key, the click rule of the check boxes, the hint panel, the menu default
// list, the Windows defaults, and the save on OK. The state lives here; a
// face makes the controls, passes the user's events in and shows what it is
// told through TForm1View.
#pragma once

#include "boot_options.h"
#include "boot_store.h"
#include "form1_layout.h"
#include "menu_default_list.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorbin {

inline constexpr const char* kApplicationTitle = "Quorbin";

// Where the mouse pointer is, in screen pixels.
struct TScreenPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TScreenPoint&) const = default;
};

// The text of the error box for an error that ended an action: the
// message as a sentence, and the system's reason for it, when there is one,
// as a sentence on a line of its own ("Unable to write to E:\MSDOS.SYS.",
// then "Access denied.").
std::string ErrorBoxText(std::string_view message, std::string_view reason = {});

// The question at OK when the system file changed on disk since the window
// was filled: Yes saves over it, No goes back to the window.
std::string SaveOverQuestion(std::string_view changedMessage);

// What a face shows. Each call brings one control up to date with the state;
// none of them may call back into TForm1Logic except through the events a
// control sends anyway (those find nothing changed and do nothing).
class TForm1View {
public:
    virtual void ShowChecked(TForm1Control checkBox, bool checked) = 0;
    virtual void ShowSpinEditText(TForm1Control spinEdit, const std::string& text) = 0;
    // The radio group's entries and its selected index (-1: none).
    virtual void ShowMenuDefault(const std::vector<std::string>& entries, int selected) = 0;
    virtual void ShowHint(const std::string& text) = 0;
    virtual void ShowNote() = 0;
    virtual void ShowAbout() = 0;
    virtual void Close() = 0;

    // What a load or save of the system file ended in, when it is not
    // simply done: the error box, under the application's title, with the
    // stop icon and one OK button. Further outcomes the user must see or
    // answer belong beside it.
    virtual void ShowError(const std::string& title, const std::string& text) = 0;
    // A question under the application's title, with the question icon and
    // the buttons Yes and No; true when the user answers Yes.
    virtual bool AskYesNo(const std::string& title, const std::string& text) = 0;

protected:
    ~TForm1View() = default;
};

class TForm1Logic {
public:
    TForm1Logic(const TBootStore& store, TForm1View& view);
    TForm1Logic(const TForm1Logic&) = delete;
    TForm1Logic& operator=(const TForm1Logic&) = delete;

    // Reads the system file into the controls, in the order of the keys.
    // When the drive may not be edited now (another save holds it, its
    // volume is damaged), nothing is written and StartRefusal says why: the
    // face then closes the window with that refusal instead of showing it.
    void FormCreate();
    const std::optional<std::string>& StartRefusal() const { return startRefusal_; }

    // The user's events.
    // A check box's checked state changed, by the user or because the face
    // showed a state: runs the box's click action exactly when the state is
    // new.
    void CheckBoxChanged(TForm1Control checkBox, bool checked);
    void SpinEditTextChanged(TForm1Control spinEdit, const std::string& text);
    void MenuDefaultClicked(int index);
    // The pointer seen over a control at `where`. A move to where it already
    // was over the same control is none: the window system repeats the last
    // position after a click, and the click's hint must stay until the mouse
    // really moves.
    void MouseMove(TForm1Control control, TScreenPoint where);
    void ButtonClicked(TForm1Control button);
    void MenuChosen(TMenuCommand command);

    void BitBtn1Click(); // save and close; an error keeps the window as it was
    void BitBtn2Click(); // close without writing
    void BitBtn3Click(); // the Windows defaults into the controls

    // The state, as the face must show it.
    bool Checked(TForm1Control checkBox) const;
    const std::string& SpinEditText(TForm1Control spinEdit) const;
    const TMenuDefaultList& MenuDefault() const { return menuDefault_; }
    const std::string& Hint() const { return hint_; }

    TBootOptions Gather() const;

private:
    void Put(const TBootKey& key, const TBootOptions& options);
    void SetChecked(TForm1Control checkBox, bool checked);
    void SetSpinEditText(TForm1Control spinEdit, std::string text);
    void SetHint(std::string text);
    void ShowMenuDefault();
    void RunClickAction(TForm1Control checkBox);

    const TBootStore& store_;
    TForm1View& view_;
    TSystemFileStamp loaded_; // what the system file was when the window was filled
    std::array<bool, kForm1ControlCount> checked_{};
    std::array<std::string, kForm1ControlCount> spinText_;
    TMenuDefaultList menuDefault_;
    std::string hint_;
    std::optional<std::pair<TForm1Control, TScreenPoint>> lastMove_;
    std::optional<std::string> startRefusal_;
};

// The control that shows a key: a check box, a spin edit, or the radio group
// of the menu default list.
TForm1Control ControlOfKey(const TBootKey& key);

// The keys with a Windows default, in the order "Defaults" sets their
// controls.
std::vector<const TBootKey*> WindowsDefaultsOrder();

} // namespace quorbin
