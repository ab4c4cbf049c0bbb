#pragma once

#include <QLabel>
#include <QQueue>
#include <QTimer>
#include <utility>

namespace delivery::shell {

// Transient notices at the bottom of a page, shown one after another, each for its own time.
// Screen readers are told about each notice as it appears.
class NoticeHost final : public QLabel {
    Q_OBJECT
public:
    explicit NoticeHost(QWidget* page);

    void show(const QString& text, int ms);
    // The notice on screen now, or an empty text.
    QString current() const { return isVisible() ? text() : QString(); }
    // How many notices were asked for so far (shown or queued).
    int requested() const { return requested_; }
    void relayout();

private:
    void showNext();

    QQueue<std::pair<QString, int>> queue_;
    QTimer timer_;
    int requested_ = 0;
};

}  // namespace delivery::shell
