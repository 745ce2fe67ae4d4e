// The application: its title, the three windows created once in a fixed
// order, the loop that runs until the main window closes, and the box that
// shows an error that ended an action.
#pragma once

#include "about_box.h"
#include "boot_store.h"
#include "main_window.h"
#include "note_window.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quorbin {

class TApplication : public QObject {
    Q_OBJECT
public:
    // Needs a QApplication. Creates Form1 (which reads the system file in
    // `driveFolder`), then AboutBox, then Form2, both hidden.
    explicit TApplication(const std::filesystem::path& driveFolder);
    // The same on a store of its own, a disk image's for one.
    explicit TApplication(TBootStore store);
    ~TApplication() override;

    // Shows the main window in the middle of the screen and runs the loop
    // until it closes.
    int Run();
    // Why the drive may not be edited now, when Form1 found so at its start:
    // the window is then not to be shown.
    const std::optional<std::string>& StartRefusal() const {
        return form1_->Logic().StartRefusal();
    }

    TForm1& Form1() { return *form1_; }
    TAboutBox& AboutBox() { return *aboutBox_; }
    TForm2& Form2() { return *form2_; }

private:
    void ShowNote();
    void EndRun();

    TBootStore store_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::unique_ptr<TForm2> form2_;
};

} // namespace quorbin
