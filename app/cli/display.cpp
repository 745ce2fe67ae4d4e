/*
 * Decides from the environment alone whether a window can be tried, and words the message for when
 * it cannot. Both functions read the same list of variables and treat an empty one as unset.
 */
#include "display.h"

#include <cstdlib>

namespace quorbin {

namespace {

// The order here is the order in which NoDisplayText names them.
constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

} // namespace

bool DisplayNamed() {
    for (const char* name : kDisplayVariables)
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

std::string NoDisplayText() {
    std::string named;
    for (const char* name : kDisplayVariables)
        if (const char* value = std::getenv(name); value && *value)
            named += std::string(named.empty() ? "" : ", ") + name + "=" + value;
    // With DISPLAY=:0 alone set, the text says "(DISPLAY=:0)".
    const std::string why = named.empty() ? "no display is set (DISPLAY or WAYLAND_DISPLAY)"
                                          : "the display could not be opened (" + named + ")";
    return "the editor's window needs a display, and " + why +
           "; without a window, 'quorbin --show TARGET' prints the settings and "
           "'quorbin --set Key=Value TARGET' writes them";
}

} // namespace quorbin
