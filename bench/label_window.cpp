// A second yardstick for start-up: a Qt 6 window that shows one line of
// text, so that it pays for the font database as the editor does. Sized by
// its text, or with --editor-size as large as the editor's client area: a
// window's first frame costs in proportion to its area (the memory it is
// drawn into, cleared and sent to the X server), which the editor pays too.
//   label_window [--editor-size]
#include "form1_layout.h"
#include "window_frame.h"

#include <QApplication>
#include <QLabel>

#include <cstring>

int main(int argc, char** argv) {
    const bool editorSize = argc > 1 && std::strcmp(argv[1], "--editor-size") == 0;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QLabel window("Quorbin");
    if (editorSize) {
        const quorbin::TSize client = quorbin::ClientSizeOf(quorbin::Form1Layout());
        window.resize(client.Width, client.Height);
    }
    window.show();
    return application.exec();
}
