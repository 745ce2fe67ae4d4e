/*
 * Binds each boot key to the widget that shows it and moves values both ways. The constructor
 * looks the widgets up once by object name, so they must already exist in the window; a key
 * without a row, a control or a fitting step makes it throw. Put and Gather then walk the bindings
 * in key order, while PutWindowsDefaults reads the controls first and writes back through its own
 * sorted list.
 */
#include "option_controls.h"

#include "menu_default_choice.h"
#include "radio_group.h"
#include "spin_edit.h"

#include <QCheckBox>
#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace quorbin {

namespace {

struct TKeyControl {
    const char* Key;
    const char* Control;
    // When "Defaults" sets this control among the others (1 first); 0 for
    // the keys without a Windows default.
    int DefaultsStep;
};

// clang-format off
constexpr TKeyControl kKeyControls[] = {
    {"BootMulti",       "CheckBox1",   3},
    {"BootKeys",        "CheckBox2",   4},
    {"BootGUI",         "CheckBox4",   6},
    {"Logo",            "CheckBox5",   7},
    {"DoubleBuffer",    "CheckBox8",   9},
    {"BootDelay",       "SpinEdit1",   1},
    {"BootMenu",        "CheckBox3",   5},
    {"BootMenuDelay",   "SpinEdit2",   2},
    {"BootWarn",        "CheckBox7",   8},
    {"Network",         "CheckBox6",   0},
    {"BootMenuDefault", "RadioGroup1", 0},
};
// clang-format on

const TKeyControl& RowOf(const TBootKey& key) {
    // Rows are matched by key name, so their order in the table has no effect.
    for (const TKeyControl& row : kKeyControls)
        if (std::string_view(row.Key) == key.Name)
            return row;
    throw std::logic_error(std::string("no control shows the key ") + key.Name);
}

} // namespace

TOptionControls::TOptionControls(QWidget* window, TMenuDefaultChoice& menuDefault)
    : menuDefault_(menuDefault) {
    for (const TBootKey& key : kBootKeyTable) {
        const TKeyControl& row = RowOf(key);
        // A key has a Windows default exactly when its step is above 0. Without this check a
        // default with step 0 would be silently left out of defaultsOrder_.
        if (key.WindowsDefault.has_value() != (row.DefaultsStep > 0))
            throw std::logic_error(std::string("Defaults step wrong for ") + key.Name);
        // A missing control gives null, and qobject_cast passes null on, so a wrong name and a
        // wrong type both end in the check below.
        auto* control = window->findChild<QWidget*>(QString::fromLatin1(row.Control));
        TBinding binding{&key, qobject_cast<QCheckBox*>(control), qobject_cast<TSpinEdit*>(control),
                         row.DefaultsStep};
        // A radio group is accepted here but leaves both pointers null, which PutOne and ValueOf
        // take to mean the menu default list.
        const bool shown =
            binding.CheckBox || binding.SpinEdit || qobject_cast<TRadioGroup*>(control);
        if (!shown)
            throw std::logic_error(std::string("no control named ") + row.Control);
        bindings_.push_back(binding);
    }
    // The pointers are taken only once bindings_ is complete, because a growing vector may move
    // its elements and leave them dangling.
    for (const TBinding& binding : bindings_)
        if (binding.DefaultsStep > 0)
            defaultsOrder_.push_back(&binding);
    // Ascending by step: BootDelay (1), BootMenuDelay (2), BootMulti (3), and so on to
    // DoubleBuffer (9).
    std::ranges::sort(defaultsOrder_, {}, &TBinding::DefaultsStep);
}

void TOptionControls::PutOne(const TBinding& binding, const TBootOptions& options) {
    const std::int32_t value = GetIntegerValue(options, *binding.Key);
    // Only 1 counts as checked. A value of 2 shows as unchecked, and ValueOf then reads it back as
    // 0.
    if (binding.CheckBox)
        binding.CheckBox->setChecked(value == 1);
    else if (binding.SpinEdit)
        binding.SpinEdit->SetValue(value);
    else {
        menuDefault_.RebuildMenuDefaultList(options.Network);
        menuDefault_.SelectStoredValue(value);
    }
}

std::int32_t TOptionControls::ValueOf(const TBinding& binding) const {
    if (binding.CheckBox)
        return binding.CheckBox->isChecked() ? 1 : 0;
    if (binding.SpinEdit)
        return binding.SpinEdit->Value();
    return menuDefault_.StoredValue();
}

void TOptionControls::Put(const TBootOptions& options) {
    for (const TBinding& binding : bindings_)
        PutOne(binding, options);
}

TBootOptions TOptionControls::Gather() const {
    TBootOptions options;
    for (const TBinding& binding : bindings_)
        SetFromInteger(options, *binding.Key, ValueOf(binding));
    return options;
}

void TOptionControls::PutWindowsDefaults() {
    TBootOptions options = Gather();
    SetWindowsDefaults(options);
    // Network and BootMenuDefault have step 0, so their controls are not written here and PutOne's
    // rebuild of the menu default list is not reached.
    for (const TBinding* binding : defaultsOrder_)
        PutOne(*binding, options);
}

} // namespace quorbin
