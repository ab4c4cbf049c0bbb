#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

#include "providers/json/json.h"

namespace delivery {

// Lower-cases text as the town filter compares it: Unicode lower-casing of each character on
// its own, whatever the user's language, keeping accents and other marks. A character may
// become more than one ("İ" becomes "i" and a combining dot), but none depends on its
// neighbours: a capital sigma is "σ" at the end of a word too.
QString lowerCased(const QString& text);

// One town found: its state's place in the catalogue and its own place in that state's towns.
struct TownMatch {
    std::uint32_t state;
    std::uint32_t town;
};

// The towns of one catalogue with their names lower-cased once, so that each search only
// compares. Throws TypeError when a state's "towns" is not a list or a town is not an object
// with a text "nombre".
class TownIndex {
public:
    // Thrown when `stop` asks the index to stop before it is made.
    struct Stopped {};

    explicit TownIndex(const Json& estados, std::stop_token stop = {});

    // Every town, in catalogue order, whose lower-cased name contains the lower-cased query.
    // Only town names are matched, and nothing is trimmed.
    std::vector<TownMatch> find(const QString& query) const;

private:
    // Every name lower-cased in one pass over all of them; false when a name is not valid
    // UTF-8 (the names would not convert one by one as they do all together).
    bool lowerAllAtOnce(const std::vector<const std::string*>& names);
    void lowerOneByOne(const std::vector<const std::string*>& names, const std::stop_token& stop);

    struct Town {
        TownMatch place;
        qsizetype begin;  // of its lower-cased name in lowered_
        qsizetype length;
    };
    QString lowered_;  // every lower-cased name, one after the other
    std::vector<Town> towns_;
};

// What one search found, with the catalogue it searched.
struct TownResults {
    std::shared_ptr<const Json> estados;
    std::vector<TownMatch> matches;

    const Json& stateName(const TownMatch& m) const;  // null when the state has no "nombre"
    const std::string& townName(const TownMatch& m) const;
};

// The result rows {"provincia": state's "nombre", "municipio": town's "nombre"}.
Json resultRows(const TownResults& results);

// The rows of every town whose name contains the query, from a catalogue searched once.
Json findTowns(const Json& estados, const QString& query);

}  // namespace delivery
