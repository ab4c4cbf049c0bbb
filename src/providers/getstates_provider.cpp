#include "getstates_provider.h"

#include "providers/json/json_access.h"
#include "providers/navigation/credentials_notice.h"
#include "providers/service/service_call.h"
#include "providers/trace/trace.h"

namespace delivery {
namespace {}  // namespace

QCoro::Task<Json> GetStatesProvider::getstatesprovider() {
    http::HttpRequest request = service::apiGet(env_, "/getstates");
    request.headers.set("Content-Type", "application/json");
    Json reply = co_await service::fetchJson(env_, std::move(request));
    if (service::isAccepted(reply)) {
        co_return service::objectListPayload(std::move(reply), "states");
    }

    trace::line("nodeProvincias_provider 50 noProvincias");
    trace::value(reply);
    trace::value(json::valueAt(reply, "status"));
    trace::line("");
    trace::line("error");
    navigation::pushLogin(context, navigation::credentialsNotice());
    co_return Json::array();
}

}  // namespace delivery
