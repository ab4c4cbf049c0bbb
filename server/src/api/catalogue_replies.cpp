/*
 * Serialises a catalogue into ready reply texts: one for all provinces and one per province code,
 * held through shared pointers. After a rename, a new object is made from a changed copy of the
 * catalogue; only the states text is serialised again, while the town texts are shared with the
 * old object.
 */
#include "api/catalogue_replies.h"

#include <algorithm>

#include "http/json_reply.h"

namespace delivery {

namespace {

std::shared_ptr<const std::string> statesReply(const Catalogue& catalogue) {
    Json states = Json::array();
    for (const auto& province : catalogue.provinces) {
        Json towns = Json::array();
        for (const auto& town : province.towns) towns.push_back(Json{{"nombre", town.name}});
        Json state = Json::object();
        state["nombre"] = province.name;
        state["towns"] = std::move(towns);
        states.push_back(std::move(state));
    }
    return std::make_shared<const std::string>(successText("states", std::move(states)));
}

std::shared_ptr<const std::string> townsReply(const ProvinceTowns& province) {
    Json municipios = Json::array();
    for (const auto& town : province.towns) {
        Json record = Json::object();
        record["co_municipio"] = town.code;
        record["nombre"] = town.name;
        municipios.push_back(std::move(record));
    }
    return std::make_shared<const std::string>(successText("municipios", std::move(municipios)));
}

}  // namespace

// The parameter is moved from first, so the states text is built from the member; this needs
// catalogue_ declared before states_.
CatalogueReplies::CatalogueReplies(Catalogue catalogue)
    : catalogue_(std::move(catalogue)), states_(statesReply(catalogue_)) {
    for (const auto& province : catalogue_.provinces) {
        towns_.emplace(province.code, townsReply(province));
    }
}

// For after(): takes the town replies as they are, so the caller must pass those that match the
// catalogue's towns.
CatalogueReplies::CatalogueReplies(
    Catalogue catalogue,
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> towns)
    : catalogue_(std::move(catalogue)),
      states_(statesReply(catalogue_)),
      towns_(std::move(towns)) {}

// The map's transparent comparison lets the view be looked up without making a string of it.
std::shared_ptr<const std::string> CatalogueReplies::towns(std::string_view provinceCode) const {
    const auto found = towns_.find(provinceCode);
    return found == towns_.end() ? nullptr : found->second;
}

std::shared_ptr<const CatalogueReplies> CatalogueReplies::after(
    const ProvinceRename& rename) const {
    // From revision 7 only a rename to 8 can be applied; for 9, the change made by 8 would be
    // lost.
    if (rename.revision != catalogue_.revision + 1) return nullptr;
    // Changed in a copy, since requests may still be reading this object on other threads.
    Catalogue renamed = catalogue_;
    const auto province =
        std::find_if(renamed.provinces.begin(), renamed.provinces.end(),
                     [&](const ProvinceTowns& each) { return each.code == rename.code; });
    if (province == renamed.provinces.end()) return nullptr;
    province->name = rename.name;
    renamed.revision = rename.revision;
    // The towns' replies hold no province name: they stay as they are.
    return std::shared_ptr<const CatalogueReplies>(
        new CatalogueReplies(std::move(renamed), towns_));
}

}  // namespace delivery
