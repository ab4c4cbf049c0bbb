/*
 * A caption keeps two forms of its text: "A&B" as given for callers, and "A&&B" for the label,
 * whose buddy makes "&" a shortcut mark.
 */
#include "literal_text.h"

namespace delivery::widgets {

QString withoutMnemonics(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

FieldCaption::FieldCaption(QWidget* field, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setBuddy(field);
}

void FieldCaption::setCaption(const QString& text) {
    caption_ = text;
    setText(withoutMnemonics(text));
}

}  // namespace delivery::widgets
