// Moves a boot options record into the controls of the main window and back,
// driven by one table that names the control of each key.
#pragma once

#include "boot_options.h"

#include <vector>

class QCheckBox;
class QWidget;

namespace quorbin {

class TMenuDefaultChoice;
class TSpinEdit;

class TOptionControls {
public:
    // Finds the controls among the children of `window` by their names.
    TOptionControls(QWidget* window, TMenuDefaultChoice& menuDefault);
    TOptionControls(const TOptionControls&) = delete; // defaultsOrder_ points into bindings_
    TOptionControls& operator=(const TOptionControls&) = delete;

    // In the order of the keys; the menu default list is rebuilt for the
    // record's network state before its entry is selected.
    void Put(const TBootOptions& options);
    TBootOptions Gather() const;
    // The Windows defaults, into the controls that have one, and only those.
    void PutWindowsDefaults();

private:
    struct TBinding {
        const TBootKey* Key;
        QCheckBox* CheckBox = nullptr;
        TSpinEdit* SpinEdit = nullptr; // neither: the radio group of the menu default list
        int DefaultsStep;
    };

    void PutOne(const TBinding& binding, const TBootOptions& options);
    std::int32_t ValueOf(const TBinding& binding) const;

    std::vector<TBinding> bindings_; // in the order of kBootKeyTable
    std::vector<const TBinding*> defaultsOrder_;
    TMenuDefaultChoice& menuDefault_;
};

} // namespace quorbin
