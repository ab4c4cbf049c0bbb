#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "providers/json/json.h"

class QComboBox;
class QLabel;

namespace delivery {

namespace widgets {
class RecordListModel;
}

// A dropdown selector over records, one entry each, labelled with its "nombre". An entry stands
// for the record's value under `codeKey`; the entry marked is the one whose value equals the
// chosen text as JSON values (a numeric code never equals a text), or none. A record without a
// text "nombre" spoils the whole selector: a placeholder line stands in its place.
//
// The selector stays for the life of its page: a new list resets its model, the same list only
// moves the mark, so it is never replaced while it reports a choice.
class RecordSelector final : public QWidget {
    Q_OBJECT
public:
    // Runs on every choice the user makes, also of the entry already marked, with the value
    // exactly as its record carries it (null when the record has none).
    using OnChosen = std::function<void(const Json& code)>;

    // `name` names the dropdown and the placeholder line alike; `placeholder` is the dropdown's
    // text while no entry is marked.
    RecordSelector(std::string codeKey, const QString& name, const QString& placeholder,
                   OnChosen onChosen, QWidget* parent = nullptr);

    void setRecords(std::shared_ptr<const Json> records, const std::string& chosen);

    QComboBox* box() const { return box_; }

private:
    int chosenRow(const std::string& chosen) const;

    std::string codeKey_;
    widgets::RecordListModel* model_;
    QComboBox* box_;
    QLabel* spoiled_;
};

}  // namespace delivery
