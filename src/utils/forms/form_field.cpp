/*
 * Builds form fields, each a text box with a message label below it, and stacks them in a column.
 * Edits travel from the text box through the field's signal to the page's callback, tagged with
 * the field's key. Checking runs the other way: the form asks its fields, and each runs its own
 * validator and updates its message.
 */
#include "form_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "utils/colors.h"

namespace delivery::forms {
namespace {

const QColor kMessageColor = QColor::fromRgba(0xFFB3261E);
// Between one field's text box (or its message) and the next text box.
constexpr int kFieldSpacing = 14;

}  // namespace

FormField::FormField(FieldSpec setup, QWidget* parent)
    : QWidget(parent), validator_(std::move(setup.validator)) {
    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(setup.hint);
    edit_->setAccessibleName(setup.hint);
    edit_->addAction(setup.icon, QLineEdit::LeadingPosition);
    edit_->setMinimumHeight(40);
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::PlaceholderText, MyColors::dark);
    edit_->setPalette(palette);
    if (setup.masked) edit_->setEchoMode(QLineEdit::Password);
    if (setup.emailKeyboard) edit_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // textEdited fires for the user's changes only, so text set from code is not reported as an
    // edit.
    connect(edit_, &QLineEdit::textEdited, this, &FormField::edited);

    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    QPalette messagePalette = message_->palette();
    messagePalette.setColor(QPalette::WindowText, kMessageColor);
    message_->setPalette(messagePalette);
    message_->hide();

    // No margin of its own: the page's gaps around a form start at what a person sees, the
    // text box and its message.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(edit_);
    column->addWidget(message_);
}

bool FormField::validate() {
    // A field without a validator passes with whatever text it holds.
    const std::optional<QString> failure = validator_ ? validator_(edit_->text()) : std::nullopt;
    message_->setText(failure.value_or(QString()));
    // The layout gives a hidden label no room, so a field grows when its message appears and
    // shrinks when it goes.
    message_->setVisible(failure.has_value());
    // Screen readers announce the message with the field.
    edit_->setAccessibleDescription(failure.value_or(QString()));
    return !failure;
}

bool Form::validate() {
    bool allPass = true;
    for (const auto& field : fields_) {
        // Fields deleted since they were added read as null and are skipped. The loop does not
        // stop at the first failure, because the remaining fields must update their messages too.
        if (field && !field->validate()) allPass = false;
    }
    return allPass;
}

QWidget* fieldColumn(const std::vector<FieldEntry>& entries, Form& form, QObject* receiver,
                     std::function<void(const std::string& key, const QString& text)> onEdited) {
    // Created without a parent, so the caller takes it over; the layout makes the fields its
    // children.
    auto* fields = new QWidget;
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kFieldSpacing);
    for (const FieldEntry& entry : entries) {
        auto* field = new FormField(entry.field);
        field->setObjectName(QString::fromLatin1(entry.key));
        // The key is copied into a string and the callback by value, so neither the entries nor
        // the caller's function need outlive this call.
        QObject::connect(
            field, &FormField::edited, receiver,
            [onEdited, key = std::string(entry.key)](const QString& text) { onEdited(key, text); });
        form.add(field);
        column->addWidget(field);
    }
    return fields;
}

// Only an empty text fails. The returned check keeps its own copy of the message.
FieldValidator requireText(const QString& message) {
    return [message](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) return message;
        return std::nullopt;
    };
}

}  // namespace delivery::forms
