#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumetra");
    QMainWindow window;
    window.setWindowTitle("Lumetra");
    window.show();
    return app.exec();
}
