// The yardstick for start-up: a Qt 6 window with nothing in it, the size of
// the editor's main window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare");
    window.resize(616, 350);
    window.show();
    return application.exec();
}
