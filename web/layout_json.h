// The window tables of editor/ as JSON, for the page to build its windows
// from the same places, captions, tab orders, hints, menu and drawings as
// the desktop faces.
#pragma once

#include <string>

namespace quorbin {

// { "form1": window, "menu": [...], "form2": window, "about": window,
//   "glyphs": {OK, Cancel, Retry}, "pictures": {ProgramIcon, AboutPicture},
//   "radioPlaces": ..., "title": "Quorbin" }
std::string LayoutsJson();

} // namespace quorbin
