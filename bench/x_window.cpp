// A yardstick for start-up: a plain X window drawn with Xlib alone, the size
// of the editor's main window, showing one line of text in the server's own
// font. The least that any program pays to put a painted window up.
#include <X11/Xlib.h>

#include <cstring>

namespace {
constexpr int kWidth = 616;
constexpr int kHeight = 350;
constexpr unsigned long kGrey = 0xD4D0C8; // on a 24-bit TrueColor screen
} // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None; // nothing drawn until the program draws
    attributes.event_mask = ExposureMask;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight,
                                        0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixmap | CWEventMask, &attributes);
    XStoreName(display, window, "X window");
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    const char* text = "Quorbin";
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != Expose || event.xexpose.count != 0)
            continue;
        XSetForeground(display, gc, kGrey);
        XFillRectangle(display, window, gc, 0, 0, kWidth, kHeight);
        XSetForeground(display, gc, BlackPixel(display, screen));
        XDrawString(display, window, gc, 8, 20, text, static_cast<int>(std::strlen(text)));
        XFlush(display);
    }
}
