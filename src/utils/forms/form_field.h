#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;

namespace delivery::forms {

// A field's check: the message to show for a failing text, nothing for a passing one.
using FieldValidator = std::function<std::optional<QString>(const QString&)>;

struct FieldSpec {
    QString hint;
    QIcon icon;
    FieldValidator validator;
    bool masked = false;
    bool emailKeyboard = false;
};

// A text field of the form pages: a leading icon, the hint while it is empty, and its
// validation message underneath. The message appears only when the form is validated and
// stays until the next validation, never while typing.
class FormField final : public QWidget {
    Q_OBJECT
public:
    explicit FormField(FieldSpec setup, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QLabel* message() const { return message_; }

    // Checks the current text and shows or hides the message; true when the text passes.
    bool validate();

Q_SIGNALS:
    // The user changed the text (typing, pasting, cutting); carries the whole text.
    void edited(const QString& text);

private:
    FieldValidator validator_;
    QLineEdit* edit_;
    QLabel* message_;
};

// The form handle: validates all of its fields at once, so every failing field shows its
// message together with the others.
class Form {
public:
    void add(FormField* field) { fields_.emplace_back(field); }
    bool validate();

private:
    std::vector<QPointer<FormField>> fields_;
};

// The check of the fields that only need some text: a text of spaces passes.
FieldValidator requireText(const QString& message);

// One field of a form page: the key its text is stored under, and how it looks and checks.
struct FieldEntry {
    const char* key;
    FieldSpec field;
};

// The column of a form page's fields, top to bottom: each field is named by its key, joins
// `form`, and reports every edit as its key and whole text to `onEdited` while `receiver`
// exists.
QWidget* fieldColumn(const std::vector<FieldEntry>& entries, Form& form, QObject* receiver,
                     std::function<void(const std::string& key, const QString& text)> onEdited);

}  // namespace delivery::forms
