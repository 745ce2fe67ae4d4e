// Telling the user that the drive given or chosen cannot be edited.
#pragma once

#include <string>

namespace quorbin {

// Writes "quorbin: <line>" to standard error and, when there is a display,
// shows the line in a message box titled "Quorbin" until it is dismissed.
// Makes a QApplication for the box if there is none yet; when the display
// named cannot be opened, the program ends there with the refusal's status.
void ReportRefusal(const std::string& line, char* programName);

} // namespace quorbin
