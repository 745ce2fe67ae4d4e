/*
 * Turns each call of the window logic into one JSON message for the page. The methods write their
 * arguments as a comma-separated list of JSON values, and Post adds the call's name and hands the
 * message over. Only the question keeps state between calls: the text already answered Yes.
 */
#include "web_view.h"

#include "json_text.h"

#include <emscripten.h>

namespace quorbin {

namespace {

// The page's window takes the message text as JSON.
EM_JS(void, PostViewMessage, (const char* json), { quorbinPostView(UTF8ToString(json)); });

// `arguments` goes between the brackets unescaped, so it must already be valid JSON or empty: row
// 3 checked gives {"call":"ShowChecked","args":[3,true]}.
void Post(const std::string& call, const std::string& arguments) {
    const std::string json = "{\"call\":" + JsonString(call) + ",\"args\":[" + arguments + "]}";
    PostViewMessage(json.c_str());
}

} // namespace

void TWebView::ShowChecked(TForm1Control checkBox, bool checked) {
    Post("ShowChecked", std::to_string(Row(checkBox)) + (checked ? ",true" : ",false"));
}

void TWebView::ShowSpinEditText(TForm1Control spinEdit, const std::string& text) {
    Post("ShowSpinEditText", std::to_string(Row(spinEdit)) + "," + JsonString(text));
}

void TWebView::ShowMenuDefault(const std::vector<std::string>& entries, int selected) {
    std::string list = "[";
    for (std::size_t i = 0; i < entries.size(); ++i)
        list += (i ? "," : "") + JsonString(entries[i]);
    Post("ShowMenuDefault", list + "]," + std::to_string(selected));
}

void TWebView::ShowHint(const std::string& text) {
    Post("ShowHint", JsonString(text));
}

void TWebView::ShowNote() {
    Post("ShowNote", "");
}

void TWebView::ShowAbout() {
    Post("ShowAbout", "");
}

void TWebView::Close() {
    Post("Close", "");
}

void TWebView::ShowError(const std::string& title, const std::string& text) {
    Post("ShowError", JsonString(title) + "," + JsonString(text));
}

bool TWebView::AskYesNo(const std::string& title, const std::string& text) {
    // A stored Yes is used up by the next question, whether or not the text matches, so it cannot
    // confirm a later one.
    if (!answeredYes_.empty() && answeredYes_ == text) {
        answeredYes_.clear();
        return true;
    }
    answeredYes_.clear();
    Post("AskYesNo", JsonString(title) + "," + JsonString(text));
    return false; // back to the window, nothing written, until the page's Yes
}

} // namespace quorbin
