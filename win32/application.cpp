/*
 * Ties the main window to its two companion windows, then pumps the messages of all three in one
 * loop.
 */
#include "application.h"

namespace quorbin {

TApplication::TApplication(TBootStore store) : store_(std::move(store)) {
    // Made first, because the other two take its handle as their owner.
    form1_ = std::make_unique<TForm1Window>(store_);
    aboutBox_ = std::make_unique<TAboutBoxWindow>(form1_->Handle());
    form2_ = std::make_unique<TForm2Window>(form1_->Handle());
    form1_->SetNoteAndAbout([this] { form2_->ShowInFront(); },
                            [this] { aboutBox_->ShowCentred(); });
}

const std::optional<std::string>& TApplication::StartRefusal() const {
    return form1_->Logic().StartRefusal();
}

int TApplication::Run() {
    CentreFrameOn(form1_->Handle(), PrimaryWorkArea());
    ::ShowWindow(form1_->Handle(), SW_SHOW);
    MSG message;
    int got;
    while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
        // Passed on before the dialog calls, since a message they handle skips the rest of the
        // loop.
        if (message.message == WM_MOUSEMOVE)
            form1_->MouseMoved(message.hwnd, message.pt);
        if (form1_->DialogMessage(message) || aboutBox_->DialogMessage(message) ||
            form2_->DialogMessage(message))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // GetMessageW gives 0 for WM_QUIT, whose wParam is the exit code, and -1 on failure.
    return got < 0 ? 1 : static_cast<int>(message.wParam);
}

} // namespace quorbin
