// The page's side of the main window: every call the window logic makes is
// passed to the page's window as a message, which draws it. The logic runs
// in the engine's worker, so a question cannot wait for its answer there:
// AskYesNo asks the page and answers No, and when the page's user answers
// Yes, the page has the same click repeated with the answer given before.
#pragma once

#include "form1_logic.h"

#include <string>

namespace quorbin {

class TWebView final : public TForm1View {
public:
    void ShowChecked(TForm1Control checkBox, bool checked) override;
    void ShowSpinEditText(TForm1Control spinEdit, const std::string& text) override;
    void ShowMenuDefault(const std::vector<std::string>& entries, int selected) override;
    void ShowHint(const std::string& text) override;
    void ShowNote() override;
    void ShowAbout() override;
    void Close() override;
    void ShowError(const std::string& title, const std::string& text) override;
    bool AskYesNo(const std::string& title, const std::string& text) override;

    // The next question with this text is answered Yes without asking.
    void AnswerYes(std::string question) { answeredYes_ = std::move(question); }

private:
    std::string answeredYes_;
};

} // namespace quorbin
