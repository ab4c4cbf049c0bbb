#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <optional>

#include "options.h"

namespace delivery::chrome {

struct ButtonStyle {
    StateColor fill;
    StateColor label;
    std::optional<BorderSide> border;
    QMargins padding{24, 0, 24, 0};
    QSize minimumSize{64, 40};
    qreal radius = 5;
};

// A raised, rounded button painted from a ButtonStyle. Cheap enough for lists of a thousand
// rows (no style sheet per widget), and announced to screen readers by its label.
//
// The label is shown exactly as given: it may be a file name, so an "&" in it is an "&", not
// a keyboard shortcut. text() holds it with each "&" doubled, as Qt's shortcut and
// accessibility code read that property; label() is the text as shown.
class StyledButton final : public QAbstractButton {
    Q_OBJECT
public:
    StyledButton(const QString& label, ButtonStyle style, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    const ButtonStyle& buttonStyle() const { return style_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor pick(const StateColor& colors) const;

    QString label_;
    ButtonStyle style_;
    bool hovered_ = false;
    mutable std::optional<QSize> sizeHint_;
};

}  // namespace delivery::chrome
