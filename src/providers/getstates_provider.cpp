/*
 * Fetches the state catalogue as a document, and on a refusal traces the reply and opens the login
 * page instead.
 */
#include "getstates_provider.h"

#include "providers/json/json_access.h"
#include "providers/navigation/credentials_notice.h"
#include "providers/service/service_call.h"
#include "providers/trace/trace.h"

namespace delivery {

QCoro::Task<json::Document> GetStatesProvider::getstatesprovider() {
    http::HttpRequest request = service::apiGet(env_, "/getstates");
    request.headers.set("Content-Type", "application/json");
    // The catalogue runs to megabytes: it is read where it lies, not built into values.
    const json::Document document = co_await service::fetchDocument(env_, std::move(request));
    if (service::isAccepted(document.root())) {
        co_return service::objectListPayload(document, "states");
    }

    // Built into values only on this path, for the trace calls and the "status" lookup.
    const Json reply = document.toJson();

    trace::line("nodeProvincias_provider 50 noProvincias");
    trace::value(reply);
    trace::value(json::valueAt(reply, "status"));
    trace::line("");
    trace::line("error");
    // The only use of context, so it has to be set before a call that may be refused. The caller
    // still receives a document afterwards, an empty one.
    navigation::pushLogin(context, navigation::credentialsNotice());
    co_return json::Document();
}

}  // namespace delivery
