#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

#include "providers/json/json_document.h"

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
// with a text "nombre". Keeps the catalogue it was made from.
class TownIndex {
public:
    // Thrown when `stop` asks the index to stop before it is made.
    struct Stopped {};

    explicit TownIndex(json::Document estados, std::stop_token stop = {});

    // Every town, in catalogue order, whose lower-cased name contains the lower-cased query.
    // Only town names are matched, and nothing is trimmed.
    std::vector<TownMatch> find(const QString& query) const;

    // The "nombre" of the state at a town's place; no value when it has none.
    json::Ref stateName(const TownMatch& m) const { return stateNames_[m.state]; }
    // The text "nombre" of the town at a place.
    std::string_view townName(const TownMatch& m) const {
        return names_[firstTown_[m.state] + m.town];
    }

private:
    // Every name lower-cased in one pass over all of them; false when a name is not valid
    // UTF-8 (the names would not convert one by one as they do all together).
    bool lowerAllAtOnce();
    void lowerOneByOne(const std::stop_token& stop);

    struct Town {
        TownMatch place;
        qsizetype begin;  // of its lower-cased name in lowered_
        qsizetype length;
    };
    json::Document estados_;  // holds the names below
    std::vector<json::Ref> stateNames_;
    std::vector<std::size_t> firstTown_;  // each state's first town in names_
    std::vector<std::string_view> names_;
    QString lowered_;  // every lower-cased name, one after the other
    std::vector<Town> towns_;
};

// What one search found, with the index (and so the catalogue) it searched.
struct TownResults {
    std::shared_ptr<const TownIndex> index;
    std::vector<TownMatch> matches;

    json::Ref stateName(const TownMatch& m) const { return index->stateName(m); }
    std::string_view townName(const TownMatch& m) const { return index->townName(m); }
};

// The result rows {"provincia": state's "nombre", "municipio": town's "nombre"}.
Json resultRows(const TownResults& results);

// The rows of every town whose name contains the query, from a catalogue searched once.
Json findTowns(json::Document estados, const QString& query);

}  // namespace delivery
