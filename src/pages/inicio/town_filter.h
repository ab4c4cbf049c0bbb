#pragma once

#include <QString>

#include "providers/json.h"

namespace delivery {

// Lower-cases text as the town filter compares it: full Unicode lower-casing that ignores the
// user's language (the same as a script engine's toLowerCase), keeping accents and other marks.
QString lowerCased(const QString& text);

// The result rows {"provincia": state's "nombre", "municipio": town's "nombre"} of every town,
// in catalogue order, whose lower-cased name contains the lower-cased query. Only town names
// are matched, and nothing is trimmed. Throws TypeError when a state's "towns" is not a list or
// a town is not an object with a text "nombre".
Json findTowns(const Json& estados, const QString& query);

}  // namespace delivery
