#pragma once

#include <functional>
#include <memory>
#include <string>

#include "providers/json/json.h"

class QWidget;

namespace delivery {

// What a selector is built from: the records (one entry each, labelled with its "nombre"), the
// key of the value each entry stands for, and the chosen value as a text.
struct SelectorSpec {
    std::shared_ptr<const Json> records;
    std::string codeKey;
    std::string chosen;
    QString name;
    QString placeholder;
    // Runs on every choice the user makes, also of the entry already marked, with the value
    // exactly as its record carries it (null when the record has none).
    std::function<void(const Json& code)> onChosen;
};

// A dropdown selector marking the entry whose value equals `chosen` as JSON values (a numeric
// code never equals a text), or nothing when none does. A record without a text "nombre"
// spoils the whole selector: a placeholder line stands in its place.
QWidget* recordSelector(const SelectorSpec& setup);

// Marks the entry whose value equals `chosen` on a selector built by recordSelector.
void markChosen(QWidget* selector, const SelectorSpec& setup);

// The value under `key` of a record, or null.
Json fieldOf(const Json& record, const std::string& key);

}  // namespace delivery
