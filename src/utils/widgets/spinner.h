#pragma once

#include <QTimer>
#include <QWidget>

namespace delivery::widgets {

// An indeterminate progress ring. It animates only while visible, so spinners on pages
// beneath the top one cost nothing.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace delivery::widgets
