#pragma once

#include <QByteArray>

#include "providers/json/json.h"

namespace delivery::testing {

// Spain's catalogue as the reference back end seeds it: 52 provinces, 8,131 municipalities.
struct RealCatalogue {
    // {"provincias": [{"co_provincia", "nombre"}], "municipios": [{"co_provincia",
    // "co_municipio", "nombre"}]}, as in the seed file.
    static const Json& seed();
    // The "/getstates" payload: [{"nombre", "towns": [{"nombre"}]}] in code order.
    static const Json& states();
    // A whole accepted "/getstates" reply body.
    static QByteArray statesReply();
};

}  // namespace delivery::testing
