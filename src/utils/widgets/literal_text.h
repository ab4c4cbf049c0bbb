#pragma once

#include <QLabel>
#include <QString>

namespace delivery::widgets {

// Buttons and labels that name a field read "&x" as an Alt+x shortcut. Texts from data (file
// names, province names) go through this before such a widget sees them: each "&" doubled
// shows as itself and makes no shortcut, neither for the keyboard nor for screen readers.
QString withoutMnemonics(const QString& text);

// The caption of a text field: screen readers announce it with the field, and its text,
// which may come from data, is shown as it is and creates no shortcut.
class FieldCaption final : public QLabel {
    Q_OBJECT
public:
    explicit FieldCaption(QWidget* field, QWidget* parent = nullptr);

    void setCaption(const QString& text);
    // The text as shown.
    const QString& caption() const { return caption_; }

private:
    QString caption_;
};

}  // namespace delivery::widgets
