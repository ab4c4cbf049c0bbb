/*
 * Parses the catalogue JSON in memory and copies its two arrays into a Territory in file order.
 * Errors of the JSON library are rethrown as std::runtime_error with the path added, while a
 * record that lacks a field throws one straight from textAt, which names the key.
 */
#include "seed/territory_file.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace delivery {

namespace {

// Accepts only a non-empty JSON string, so a code written as the number 1 is refused rather than
// losing the zero of "01".
std::string textAt(const nlohmann::json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string() ||
        found->get_ref<const std::string&>().empty()) {
        throw std::runtime_error(std::string("catalogue record without text \"") + key + "\"");
    }
    return found->get<std::string>();
}

}  // namespace

Territory readTerritoryFile(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input) throw std::runtime_error("cannot read catalogue file " + path.string());

    nlohmann::json document;
    try {
        document = nlohmann::json::parse(input);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error("catalogue file " + path.string() + ": " + error.what());
    }

    Territory territory;
    try {
        // at() throws on a missing key; operator[] would insert a null, which loops zero times and
        // would pass for an empty list.
        for (const auto& record : document.at("provincias")) {
            territory.provinces.push_back(
                {textAt(record, "co_provincia"), textAt(record, "nombre")});
        }
        for (const auto& record : document.at("municipios")) {
            territory.municipalities.push_back({textAt(record, "co_provincia"),
                                                textAt(record, "co_municipio"),
                                                textAt(record, "nombre")});
        }
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error("catalogue file " + path.string() + ": " + error.what());
    }
    return territory;
}

}  // namespace delivery
