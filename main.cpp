#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quilvane2"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quilvane2"));
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}
