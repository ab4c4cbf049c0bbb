/*
 * Answers a search in one storage step: the session check, which reads the session store, comes
 * first, then the body is validated and the documents are queried.
 */
#include "api/search_routes.h"

#include "api/session_guard.h"
#include "api/storage_steps.h"
#include "http/json_reply.h"

namespace delivery {

namespace {

constexpr int kMaxHits = 100;
// Counted in bytes, not characters: in UTF-8 an "ñ" takes two, so 500 of them just fit.
constexpr size_t kMaxQueryBytes = 1000;

void search(ApiContext& api, const Request& req, Response& res) {
    // The 401 reply is already written when this returns nothing.
    if (!requireSession(api, req, res)) return;
    const auto query = parseJsonObject(req.body);
    const auto text = query ? textField(*query, "doc") : std::nullopt;
    if (!text) return replyError(res, 400, "Se esperaba {\"doc\": texto}");
    if (text->size() > kMaxQueryBytes)
        return replyError(res, 400, "La búsqueda es demasiado larga");

    // Starts as an array so that a search without hits replies with an empty list.
    Json hits = Json::array();
    for (auto& body : api.documents.searchDocuments(*text, kMaxHits)) {
        hits.push_back(Json{{"doc", std::move(body)}});
    }
    replySuccess(res, 200, "resultado", std::move(hits));
}

}  // namespace

void addSearchRoutes(Router& router, ApiContext& api) {
    router.postAsync("/buscador", storageRoute(api, {"search", Access::Read},
                                               [&api](const Request& req, Response& res) {
                                                   search(api, req, res);
                                               }));
}

}  // namespace delivery
