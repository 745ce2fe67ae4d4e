#include "application.h"

#include "centring.h"
#include "classic_look.h"

#include <QApplication>

namespace quorbin {

TApplication::TApplication(const std::filesystem::path& driveFolder)
    : TApplication(TBootStore(driveFolder)) {}

TApplication::TApplication(TBootStore store) : store_(std::move(store)) {
    ApplyClassicLook();
    // The menu bar is a row of the main window, whose places are counted
    // below it; a desktop's global menu would take it out of the window.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The loop ends with the main window, whatever other window is open.
    QApplication::setQuitOnLastWindowClosed(false);

    form1_ = std::make_unique<TForm1>(store_);
    aboutBox_ = std::make_unique<TAboutBox>();
    form2_ = std::make_unique<TForm2>();

    connect(form1_.get(), &TForm1::NoteRequested, this, &TApplication::ShowNote);
    connect(form1_.get(), &TForm1::AboutRequested, aboutBox_.get(), &TAboutBox::ShowCentred);
    connect(form1_.get(), &TForm1::Closed, this, &TApplication::EndRun);
}

TApplication::~TApplication() = default;

int TApplication::Run() {
    ShowCentred(form1_.get());
    return QApplication::exec();
}

void TApplication::ShowNote() {
    form2_->show();
    form2_->raise();
    form2_->activateWindow();
}

void TApplication::EndRun() {
    aboutBox_->close();
    form2_->close();
    QApplication::quit();
}

} // namespace quorbin
