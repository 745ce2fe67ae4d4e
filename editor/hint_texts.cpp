/*
 * Pairs settings' controls with their hover texts in one fixed table and finds a text by searching
 * it from the top. The rows may stand in any order, since the lookup compares the control and not
 * the position. form1_layout.h is needed for the enumerators, which hint_texts.h only declares as
 * an enum.
 */
#include "hint_texts.h"

#include "form1_layout.h"

#include <array>

namespace quorbin {

namespace {
using C = TForm1Control;

// The texts are the program's own, spelling included.
constexpr std::array<THintText, 10> kHoverHints{{
    {C::CheckBox1, "Allows you to start your previous DOS version by pressing F4. Bootdelay sets "
                   "the time you have to press the key."},
    {C::CheckBox2, "This option enables the startup option keys F5, F6 and F8. It's recommended "
                   "to enable this option. Bootdelay sets the time you have to press hese keys."},
    {C::CheckBox4, "Enabeling this option stats to Windows, disabeling it starts up to DOS "
                   "prompt. It's recommended to enable this option."},
    {C::CheckBox5, "With this option you can switch the Windows startup screen on or off. Tip: "
                   "you can also change this screen using Fandrel."},
    {C::CheckBox3, "Enabeling this option shows the boot menu at startup. Boot delay sets the "
                   "delay time before moving on with the default option set in Menu Default "
                   "Option."},
    {C::CheckBox7, "Enabeling this option shows a warning when Windows starts up in Save Mode. "
                   "It's recommended to enable this option."},
    {C::CheckBox6, "This adds the option 'Start in Save Mode with network support'. You should "
                   "leave it as Windows sets it: Enabeld with network disabled if you don't use a "
                   "network."},
    {C::CheckBox8, "This option starts Scandisk the next time you start-up after a bad shutdown. "
                   "It helps you to fix problems on your harddisk caused by the bad shut down."},
    {C::Label2, "Set the delay time for showing the menu before moving on with the default "
                "option. Windows default 30 seconds."},
    {C::Label1, "Sets the delay time to give you a chance to press the option keys F4, F5, F6, "
                "F8. Windows Default 2 seconds."},
}};
} // namespace

// The span covers the constant table itself, so it stays valid for the whole run of the program.
std::span<const THintText> HoverHints() {
    return kHoverHints;
}

// Returns the first matching row's text, so a second row for the same control would never show.
// Label1 has a row but SpinEdit1 beside it has none, and gives nullptr.
const char* HoverHintOf(TForm1Control control) {
    for (const THintText& hint : kHoverHints)
        if (hint.Control == control)
            return hint.Text;
    // TForm1Logic::MouseMove() takes this as a sign to leave the present hint standing.
    return nullptr;
}

} // namespace quorbin
