#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "storage/catalogue.h"

namespace delivery {

// The catalogue replies of one revision, built once and shared by every request that sends
// them: "/getstates" (all provinces with all their towns, a few hundred kilobytes) and
// "/municipios" of each province. Never changed once built: a rename makes new replies.
class CatalogueReplies {
public:
    explicit CatalogueReplies(Catalogue catalogue);

    std::int64_t revision() const { return catalogue_.revision; }
    // The whole reply of "/getstates".
    const std::shared_ptr<const std::string>& states() const { return states_; }
    // The whole reply of "/municipios" for a province; null when no province has this code.
    std::shared_ptr<const std::string> towns(std::string_view provinceCode) const;

    // The replies after `rename`, built from what these hold without reading the database;
    // null when the rename does not follow this revision directly (or names no province of
    // it), so that the whole catalogue must be read again.
    std::shared_ptr<const CatalogueReplies> after(const ProvinceRename& rename) const;

private:
    CatalogueReplies(Catalogue catalogue,
                     std::map<std::string, std::shared_ptr<const std::string>, std::less<>> towns);

    Catalogue catalogue_;
    std::shared_ptr<const std::string> states_;
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> towns_;
};

}  // namespace delivery
