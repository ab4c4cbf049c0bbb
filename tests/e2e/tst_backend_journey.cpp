// The client's own HTTP layer and service conventions against the real reference back end.

#include <QTest>

#include "backend_process.h"
#include "providers/curl_http_client.h"
#include "providers/service_call.h"
#include "test_support.h"

using namespace delivery;
using namespace delivery::testing;

class TestBackendJourney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (!BackendProcess::available()) QSKIP("the reference back end is not built");
        QVERIFY2(backend.start(), backend.output().constData());
        env = ServiceEnv{&http, nullptr, backend.apiUrl(), backend.imageUrl()};
    }

    void catalogueIsServedInTheEnvelope() {
        HttpRequest request = apiGet(env, "/getstates");
        request.headers.set("Content-Type", "application/json");
        const Json reply = await(fetchJson(env, request));
        QVERIFY(isAccepted(reply));
        const Json states = objectListPayload(reply, "states");
        QCOMPARE(states.size(), std::size_t(52));
    }

private:
    BackendProcess backend;
    CurlHttpClient http;
    ServiceEnv env;
};

QTEST_GUILESS_MAIN(TestBackendJourney)
#include "tst_backend_journey.moc"
