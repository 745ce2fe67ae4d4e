/*
 * Holds the state behind the main window and moves it between a TBootStore, the user's events and
 * a TForm1View. FormCreate has to run before the user's events: it loads the options, and Put
 * spreads them key by key over the kept state and the view. Events from the face then update that
 * state. Gather reads it back into options, for the save on OK and as the base for the Windows
 * defaults.
 */
#include "form1_logic.h"

#include "boot_store.h"
#include "hint_texts.h"
#include "spin_edit_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <stdexcept>
#include <string_view>

namespace quorbin {

namespace {

using C = TForm1Control;

// The control that shows each key, in the order of the key table.
struct TKeyControl {
    const char* Key;
    TForm1Control Control;
};

// clang-format off
constexpr std::array<TKeyControl, kBootKeyCount> kKeyControls{{
    {"BootMulti",       C::CheckBox1},
    {"BootKeys",        C::CheckBox2},
    {"BootGUI",         C::CheckBox4},
    {"Logo",            C::CheckBox5},
    {"DoubleBuffer",    C::CheckBox8},
    {"BootDelay",       C::SpinEdit1},
    {"BootMenu",        C::CheckBox3},
    {"BootMenuDelay",   C::SpinEdit2},
    {"BootWarn",        C::CheckBox7},
    {"Network",         C::CheckBox6},
    {"BootMenuDefault", C::RadioGroup1},
}};
// clang-format on

constexpr bool KeyControlsFollowTheKeyTable() {
    for (std::size_t i = 0; i < kBootKeyCount; ++i)
        if (std::string_view(kKeyControls[i].Key) != kBootKeyTable[i].Name)
            return false;
    return true;
}
// RowOf finds a control by its key's position, so a reordered key would otherwise show its value
// in the wrong control; this stops the build instead.
static_assert(KeyControlsFollowTheKeyTable());

// Takes the row from the key's address, so the key must be a reference into kBootKeyTable itself;
// a copy would give a meaningless index.
const TKeyControl& RowOf(const TBootKey& key) {
    return kKeyControls[static_cast<std::size_t>(&key - kBootKeyTable.data())];
}

TControlKind KindOf(TForm1Control control) {
    return Form1Layout().Controls[Row(control)].Kind;
}

std::size_t Index(TForm1Control control) {
    return static_cast<std::size_t>(Row(control));
}

} // namespace

std::string SaveOverQuestion(std::string_view changedMessage) {
    return std::string(changedMessage) + ".\n\nSave your settings over it?";
}

// The message must come without its full stop, which is added here. A reason "disk full" becomes a
// second line "Disk full."; an empty one leaves a single line.
std::string ErrorBoxText(std::string_view message, std::string_view reason) {
    std::string text = std::string(message) + ".";
    if (reason.empty())
        return text;
    // The store's own reasons are written to follow a colon and start small
    // ("another save of this drive did not finish in time"); on a line of
    // their own they start a sentence, as the system's do.
    text += '\n';
    // toupper is undefined for most negative values, which a char of non-ASCII text can hold,
    // hence the cast. front() relies on the empty check above.
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(reason.front())));
    text += reason.substr(1);
    if (!reason.ends_with('.') && !reason.ends_with('!') && !reason.ends_with('?'))
        text += '.';
    return text;
}

TForm1Control ControlOfKey(const TBootKey& key) {
    return RowOf(key).Control;
}

// The pointers lead into kBootKeyTable, as RowOf requires. A key whose step is 0 or less is left
// out, so BitBtn3Click does not Put it. std::sort gives equal steps no fixed order.
std::vector<const TBootKey*> WindowsDefaultsOrder() {
    std::vector<const TBootKey*> order;
    for (const TBootKey& key : kBootKeyTable)
        if (key.DefaultsStep > 0)
            order.push_back(&key);
    // std::sort, not std::ranges::sort: the page's libc++ lacks the latter.
    std::sort(order.begin(), order.end(), [](const TBootKey* one, const TBootKey* other) {
        return one->DefaultsStep < other->DefaultsStep;
    });
    return order;
}

// Spin texts start as the layout's captions, stored under the control's row number. The view is
// not called here, so a face gets the first texts and hint through the getters.
TForm1Logic::TForm1Logic(const TBootStore& store, TForm1View& view)
    : store_(store), view_(view), hint_(kInitialHint) {
    for (const TControlLayout& control : Form1Layout().Controls)
        if (control.Kind == TControlKind::SpinEdit)
            spinText_[&control - Form1Layout().Controls.data()] = control.Caption;
}

void TForm1Logic::FormCreate() {
    TBootLoad load;
    try {
        load = store_.Load();
    } catch (const EBootFileError& error) {
        // Leaves before the stamp is taken or a control is set, so the rest of the state stays as
        // constructed.
        startRefusal_ = error.Detail();
        return;
    }
    // Kept for BitBtn1Click, which hands it back to the store so that a file changed in the
    // meantime is noticed.
    loaded_ = load.Stamp;
    for (const TBootKey& key : kBootKeyTable)
        Put(key, load.Options);
    // The controls hold the load defaults, not the file's values: say so.
    if (load.ReadProblem)
        view_.ShowError(kApplicationTitle, ErrorBoxText(*load.ReadProblem));
}

void TForm1Logic::Put(const TBootKey& key, const TBootOptions& options) {
    const TForm1Control control = ControlOfKey(key);
    const std::int32_t value = GetIntegerValue(options, key);
    switch (KindOf(control)) {
    case TControlKind::CheckBox:
        // Only 1 ticks the box: a value of 2 shows unchecked, and Gather then gives 0 for it.
        SetChecked(control, value == 1);
        break;
    case TControlKind::SpinEdit:
        SetSpinEditText(control, quorbin::SpinEditText(value));
        break;
    default: // the radio group: the list of the record's network state first
        // The rebuild comes first because it can shift a selection: a stored 4 selects index 3,
        // and bringing in the network entry afterwards would move that to index 4, stored as 5.
        menuDefault_.RebuildMenuDefaultList(options.Network);
        menuDefault_.SelectStoredValue(value);
        ShowMenuDefault();
        break;
    }
}

// Reverses Put from the kept state, without asking the view.
TBootOptions TForm1Logic::Gather() const {
    TBootOptions options;
    for (const TBootKey& key : kBootKeyTable) {
        const TForm1Control control = ControlOfKey(key);
        std::int32_t value = 0;
        switch (KindOf(control)) {
        case TControlKind::CheckBox:
            value = Checked(control) ? 1 : 0;
            break;
        case TControlKind::SpinEdit:
            value = SpinEditValue(SpinEditText(control));
            break;
        default:
            // Index 2 gives 3, and no selection (-1) gives 0.
            value = menuDefault_.StoredValue();
            break;
        }
        SetFromInteger(options, key, value);
    }
    return options;
}

bool TForm1Logic::Checked(TForm1Control checkBox) const {
    return checked_[Index(checkBox)];
}

const std::string& TForm1Logic::SpinEditText(TForm1Control spinEdit) const {
    return spinText_[Index(spinEdit)];
}

void TForm1Logic::SetChecked(TForm1Control checkBox, bool checked) {
    if (checked_[Index(checkBox)] == checked)
        return; // the state it has: no click action
    // Stored before the view is told: a face that answers with CheckBoxChanged then meets an equal
    // state, so the click action runs once, from here.
    checked_[Index(checkBox)] = checked;
    view_.ShowChecked(checkBox, checked);
    RunClickAction(checkBox);
}

void TForm1Logic::CheckBoxChanged(TForm1Control checkBox, bool checked) {
    if (checked_[Index(checkBox)] == checked)
        return; // the face showing what it was told
    checked_[Index(checkBox)] = checked;
    RunClickAction(checkBox);
}

void TForm1Logic::RunClickAction(TForm1Control checkBox) {
    if (checkBox == C::CheckBox6) { // CheckBox6Click
        menuDefault_.RebuildMenuDefaultList(Checked(C::CheckBox6));
        ShowMenuDefault();
    } else if (checkBox == C::CheckBox8) { // CheckBox8Click
        // Also happens while Put fills the controls: loading a file with DoubleBuffer at 1
        // replaces the initial hint with this one.
        SetHint(kDoubleBufferClickHint);
    }
}

void TForm1Logic::SetSpinEditText(TForm1Control spinEdit, std::string text) {
    spinText_[Index(spinEdit)] = std::move(text);
    view_.ShowSpinEditText(spinEdit, spinText_[Index(spinEdit)]);
}

// Keeps the text as typed; it becomes a number only in Gather. If the view passes back the very
// string stored here, assigning it to itself leaves it unchanged.
void TForm1Logic::SpinEditTextChanged(TForm1Control spinEdit, const std::string& text) {
    spinText_[Index(spinEdit)] = text;
}

void TForm1Logic::MenuDefaultClicked(int index) {
    menuDefault_.Select(index);
}

void TForm1Logic::ShowMenuDefault() {
    view_.ShowMenuDefault(menuDefault_.Entries(), menuDefault_.SelectedIndex());
}

void TForm1Logic::SetHint(std::string text) {
    hint_ = std::move(text);
    view_.ShowHint(hint_);
}

void TForm1Logic::MouseMove(TForm1Control control, TScreenPoint where) {
    const std::pair<TForm1Control, TScreenPoint> move{control, where};
    // An empty lastMove_ equals no move, so the first one counts.
    if (lastMove_ == move)
        return;
    // Recorded even for a control without a hint, so that going there and back to the old spot
    // counts as a move.
    lastMove_ = move;
    // Every real move repeats the assignment; leaving a control changes nothing.
    if (const char* text = HoverHintOf(control))
        SetHint(text);
}

void TForm1Logic::ButtonClicked(TForm1Control button) {
    switch (button) {
    case C::BitBtn1:
        BitBtn1Click();
        break;
    case C::BitBtn2:
        BitBtn2Click();
        break;
    case C::BitBtn3:
        BitBtn3Click();
        break;
    default:
        // Guards against a button that gets into the layout without a case here.
        throw std::logic_error(std::string("no action for the button ") +
                               Form1Layout().Controls[Row(button)].Name);
    }
}

void TForm1Logic::MenuChosen(TMenuCommand command) {
    switch (command) {
    case TMenuCommand::OpenSubmenu:
        break;
    case TMenuCommand::QuitWithoutSaving:
        BitBtn2Click();
        break;
    case TMenuCommand::SaveAndExit:
        BitBtn1Click();
        break;
    case TMenuCommand::ShowNote:
        view_.ShowNote();
        break;
    case TMenuCommand::ShowAbout:
        view_.ShowAbout();
        break;
    }
}

void TForm1Logic::BitBtn1Click() {
    const TBootOptions options = Gather();
    try {
        try {
            store_.SaveBootOptions(options, loaded_);
        } catch (const EBootFileChanged& changed) {
            if (!view_.AskYesNo(kApplicationTitle, SaveOverQuestion(changed.what())))
                return; // back to the window, nothing written
            // The retry passes no stamp, since the user has agreed to overwrite the changed file.
            // It sits inside the outer try because a handler's own exceptions skip the handlers
            // beside it; this way its failures reach the error boxes below.
            store_.SaveBootOptions(options);
        }
    } catch (const EBootFileError& error) {
        // The rest of the action is abandoned; the window stays as it was.
        view_.ShowError(kApplicationTitle, ErrorBoxText(error.what(), error.Cause().message()));
        return;
    } catch (const std::exception& error) {
        view_.ShowError(kApplicationTitle, ErrorBoxText(error.what()));
        return;
    }
    // Reached only after a save went through; a refusal or an error has returned above.
    view_.Close();
}

void TForm1Logic::BitBtn2Click() {
    view_.Close();
}

void TForm1Logic::BitBtn3Click() {
    // Starting from the controls lets settings that SetWindowsDefaults leaves alone keep what the
    // user chose. Only the controls change here; the file is written on OK.
    TBootOptions options = Gather();
    SetWindowsDefaults(options);
    // A box whose state changes runs its click action within Put, so the order of the steps also
    // decides which hint is left showing.
    for (const TBootKey* key : WindowsDefaultsOrder())
        Put(*key, options);
}

} // namespace quorbin
