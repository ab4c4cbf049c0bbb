#pragma once

#include <QString>

#include "providers/json/json.h"

namespace delivery {

// Lower-cases text as the town filter compares it: Unicode lower-casing of each character on
// its own, whatever the user's language, keeping accents and other marks. A character may
// become more than one ("İ" becomes "i" and a combining dot), but none depends on its
// neighbours: a capital sigma is "σ" at the end of a word too.
QString lowerCased(const QString& text);

// The result rows {"provincia": state's "nombre", "municipio": town's "nombre"} of every town,
// in catalogue order, whose lower-cased name contains the lower-cased query. Only town names
// are matched, and nothing is trimmed. Throws TypeError when a state's "towns" is not a list or
// a town is not an object with a text "nombre".
Json findTowns(const Json& estados, const QString& query);

}  // namespace delivery
