#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "providers/getstates_provider.h"

namespace delivery {

namespace navigation {
class NavigationContext;
}
namespace session {
class TokenStore;
}

// Forwards the home page's catalogue request to its own territory service, and clears the
// stored session token when the page opens.
class InicioController {
public:
    explicit InicioController(const service::ServiceEnv& env)
        : provider_(env), tokenStore_(env.tokenStore) {}

    // Hands the page's navigation context to the service, then starts clearing the token
    // without waiting for it.
    void init(navigation::NavigationContext* context);

    // The catalogue, as the service yields it.
    QCoro::Task<json::Document> getStates();

    // Overwrites a stored token with the empty text and yields what then reads back; with no
    // token stored, writes a trace line, stores nothing and yields "".
    QCoro::Task<QString> getObjFromStorage();

    const GetStatesProvider& provider() const { return provider_; }

private:
    GetStatesProvider provider_;
    session::TokenStore* tokenStore_;
};

}  // namespace delivery
