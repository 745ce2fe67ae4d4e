// A second yardstick for start-up: a Qt 6 window that shows one line of
// text, sized by it, so that it pays for the font database as the editor does.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel window("Quorbin");
    window.show();
    return application.exec();
}
