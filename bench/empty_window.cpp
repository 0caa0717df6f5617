// An empty toolkit window of a given size: the floor of the main window's start.
//   empty_window WIDTH HEIGHT
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(argc > 2 ? QString(argv[1]).toInt() : 640,
                  argc > 2 ? QString(argv[2]).toInt() : 480);
    window.show();
    return QApplication::exec();
}
