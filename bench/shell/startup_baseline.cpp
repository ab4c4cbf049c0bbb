// The start-up baseline: the smallest Qt Widgets window that shows a text, as large as the
// client's window. bench-first-draw times it to its first drawing.

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("baseline"));
    window.resize(1280, 720);
    window.show();
    return app.exec();
}
