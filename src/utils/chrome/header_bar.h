#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;
class QToolButton;

namespace delivery::chrome {

// The header of a page: the menu button in the leading slot, then the title. No back control:
// the leading slot is always the menu button.
class HeaderBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;

    HeaderBar(const QString& title, const QIcon& icon, int leadingWidth, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QToolButton* menuButton() const { return menu_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    QToolButton* menu_;
};

// The menu icon: three horizontal bars.
QIcon menuIcon();

}  // namespace delivery::chrome
