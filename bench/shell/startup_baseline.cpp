// The baseline: the smallest Qt Widgets window, reporting its first paint and quitting.

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstdio>

// Shows one label window, then prints a line and ends the event loop after its first paint event.
class Window final : public QLabel {
public:
    Window() : QLabel(QStringLiteral("baseline")) { resize(1280, 720); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QLabel::paintEvent(e);
        if (!reported_) {
            reported_ = true;
            // The zero timer fires from the event loop, after this paint event has returned; the
            // flag keeps later repaints from queuing it again.
            QTimer::singleShot(0, qApp, [] {
                std::puts("first-frame");
                std::fflush(stdout);
                QApplication::quit();
            });
        }
    }

private:
    bool reported_ = false;
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Window w;
    w.show();
    return app.exec();
}
