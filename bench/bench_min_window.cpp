// The reference for bench_start: a Qt Widgets window with one label.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label("Kestro Attend");
    label.resize(1000, 600);
    label.show();
    return QApplication::exec();
}
