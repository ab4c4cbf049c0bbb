// The metrics listener: its scrape passes Prometheus's own check, its counters move by exactly
// what requests cause, and no request can add a series.
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <map>

#include "support/http_client.h"
#include "support/image_samples.h"
#include "support/server_process.h"

namespace {

// A scrape as series text (name and labels, as written) to value.
using Series = std::map<std::string, double>;

// Any reply other than 200 becomes an empty text, which parse() turns into an empty map. A caller
// that polls then reads a count of 0 and tries again.
std::string scrapeText(int port) {
    const Reply reply = httpGet(port, "/metrics");
    return reply.status == 200 ? reply.body : std::string();
}

// The key is everything before the last space, exactly as the server wrote it, so a lookup must
// use the same label order. The line delivery_throttled_total{what="login"} 0 gives the key
// delivery_throttled_total{what="login"} and the value 0. Splitting at the last space keeps a
// label value that contains spaces whole.
Series parse(const std::string& text) {
    Series series;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts: end becomes the text's size, and start then
        // passes it and ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Lines beginning with # carry the HELP and TYPE texts, not samples.
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.rfind(' ');
        if (space == std::string::npos) continue;
        series[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return series;
}

// A missing series reads as 0, so a difference between two scrapes also works for a series that
// first appears in the later one. A comparison with 0 therefore holds for an absent series too;
// where presence matters, use contains().
double value(const Series& series, const std::string& name) {
    const auto found = series.find(name);
    return found == series.end() ? 0 : found->second;
}

// Requests counted so far, on every listener and route.
double requestsCounted(const Series& series) {
    double total = 0;
    for (const auto& [name, count] : series) {
        // The brace in the prefix ends the metric's name, so another metric whose name merely
        // begins the same way is not added in.
        if (name.starts_with("delivery_http_requests_total{")) total += count;
    }
    return total;
}

// The series one scrape has and the other has not, for a failure message.
std::string newSeries(const Series& before, const Series& after) {
    std::string names;
    for (const auto& [name, count] : after) {
        if (!before.contains(name)) names += name + "\n";
    }
    return names;
}

// Builds the key as parse() stores it, with the labels in the order code, listener, method, route.
// The code is a class, not a status: requests("/login", "POST", "4xx") finds the 401 of a refused
// login. The listener is fixed to the API's.
std::string requests(const std::string& route, const std::string& method, const std::string& code) {
    return R"(delivery_http_requests_total{code=")" + code + R"(",listener="api",method=")" +
           method + R"(",route=")" + route + R"("})";
}

// An upload of `content` whose body length the test knows.
std::string uploadBody(const std::string& boundary, const std::string& name,
                       const std::string& content) {
    // The boundary must be the one given in the Content-Type header. The empty line ends the
    // part's headers, and the two dashes after the last boundary end the body.
    return "--" + boundary + "\r\ncontent-type: image/png\r\ncontent-disposition: form-data; " +
           "name=\"file\"; filename=\"" + name + "\"\r\n\r\n" + content + "\r\n--" + boundary +
           "--\r\n";
}

}  // namespace

// The slots share no state: each starts servers of its own, so the counts in one test are not
// moved by the requests of another.
class MetricsTest : public QObject {
    Q_OBJECT

private slots:
    void offByDefaultAndNeverOnTheApiPort() {
        ServerProcess plain;
        QVERIFY2(plain.start(), qPrintable(plain.output()));
        QCOMPARE(plain.metricsPort(), 0);
        QVERIFY(!plain.output().contains("metrics="));

        // Port 0 as an argument still yields a listener, on a port read back from metricsPort();
        // only leaving the option out gives none.
        ServerProcess server({"--metrics-port", "0"});
        QVERIFY2(server.start(), qPrintable(server.output()));
        QVERIFY(server.metricsPort() > 0);
        QCOMPARE(httpGet(server.apiPort(), "/metrics").status, 404);
        QCOMPARE(httpGet(server.imagePort(), "/metrics").status, 404);
        const Reply scrape = httpGet(server.metricsPort(), "/metrics");
        QCOMPARE(scrape.status, 200);
        QVERIFY(scrape.contentType.starts_with("text/plain; version=0.0.4"));
        // Scrapes are neither logged nor counted.
        QVERIFY2(!server.output().contains(" metrics 127.0.0.1 "), qPrintable(server.output()));
        // This is a second scrape, so the first one would show here had it been counted.
        QCOMPARE(value(parse(scrapeText(server.metricsPort())),
                       R"(delivery_http_requests_total{code="2xx",listener="metrics",)"
                       R"(method="GET",route="/metrics"})"),
                 0.0);
    }

    void scrapePassesPromtoolWithEveryRouteUsed() {
        const QString promtool = QStandardPaths::findExecutable("promtool");
        QVERIFY2(!promtool.isEmpty(), "promtool (package prometheus) is needed");
        ServerProcess server({"--metrics-port", "0"});
        QVERIFY2(server.start(), qPrintable(server.output()));
        const int api = server.apiPort();
        const std::string token = registerAndLogIn(api, "metricas@example.com");
        QVERIFY(!token.empty());
        const Headers auth = {{"Authorization", token}};
        // These replies are not checked: the requests are there to put samples of many routes, and
        // of a missing image, into the scrape.
        httpGet(api, "/getstates");
        httpGet(api, "/provincias", auth);
        httpPost(api, "/municipios", R"({"co_provincia":"33"})");
        httpPost(api, "/buscador", R"({"doc":"amor"})", auth);
        uploadImage(api, "metricas.png", samples::png());
        httpGet(api, "/getimages");
        httpGet(api, "/health");
        httpGet(server.imagePort(), "/metricas.png");
        httpGet(server.imagePort(), "/no-such.png");

        const std::string text = scrapeText(server.metricsPort());
        QProcess check;
        check.start(promtool, {"check", "metrics"});
        QVERIFY(check.waitForStarted(10000));
        check.write(text.data(), qint64(text.size()));
        // promtool reads its standard input to the end, so without this it would keep waiting and
        // waitForFinished() would time out.
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished(30000));
        const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
        QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
                 said.constData());
        // Anything printed fails the test, even when the exit code is 0.
        QVERIFY2(said.trimmed().isEmpty(), said.constData());

        // The very text promtool checked is parsed, not a new scrape.
        const Series series = parse(text);
        for (const char* name :
             {"process_resident_memory_bytes", "process_open_fds", "process_cpu_seconds_total",
              "delivery_storage_reachable", "delivery_hash_queue_depth",
              R"(delivery_storage_operations_total{operation="search",outcome="done"})"}) {
            // contains() rather than value(), which could not tell a missing series from one at 0.
            QVERIFY2(series.contains(name), name);
        }
        QCOMPARE(value(series, "delivery_storage_reachable"), 1.0);
        // A plausibility check on the unit: 50,000,000 bytes reported in KiB would read about
        // 48,828 and fail.
        QVERIFY(value(series, "process_resident_memory_bytes") > 1e6);
    }

    // A 200, a 404, a 413, a refused login and an upload: each counted once where it belongs.
    void countersMoveByExactlyWhatRequestsCause() {
        ServerProcess server({"--metrics-port", "0"});
        QVERIFY2(server.start(), qPrintable(server.output()));
        const int api = server.apiPort();
        // The starting point: the checks below compare differences from this scrape, except the
        // one on requests in flight.
        const Series before = parse(scrapeText(server.metricsPort()));

        QCOMPARE(httpGet(api, "/getstates").status, 200);
        QCOMPARE(httpGet(api, "/no-such-route").status, 404);
        // The body is 70 * 1024 = 71,680 bytes, more than this route accepts.
        QCOMPARE(httpPost(api, "/buscador", std::string(70 * 1024, 'x')).status, 413);
        const std::string login = R"({"email":"nadie@example.com","password":"no-es-esta"})";
        QCOMPARE(httpPost(api, "/login", login).status, 401);
        const std::string boundary = "limite-de-prueba";
        const std::string upload = uploadBody(boundary, "contada.png", samples::png());
        QCOMPARE(
            httpRequest(api, "POST", "/upload",
                        {{"Content-Type", "multipart/form-data; boundary=" + boundary}}, upload)
                .status,
            200);

        // A request is counted once its reply is out, which the client may read first.
        Series after;
        // The assignment sits inside the condition, so each try scrapes afresh and after keeps the
        // scrape that matched. All checks below read that one snapshot. The 5 stands for the five
        // requests above; change both together.
        QTRY_VERIFY_WITH_TIMEOUT(requestsCounted(after = parse(scrapeText(server.metricsPort()))) ==
                                     requestsCounted(before) + 5,
                                 5000);
        const auto moved = [&](const std::string& name) {
            return value(after, name) - value(before, name);
        };
        QCOMPARE(moved(requests("/getstates", "GET", "2xx")), 1.0);
        // The unknown path itself does not become a label: its route is "unmatched".
        QCOMPARE(moved(requests("unmatched", "GET", "4xx")), 1.0);
        QCOMPARE(moved(requests("/buscador", "POST", "4xx")), 1.0);
        QCOMPARE(moved(requests("/login", "POST", "4xx")), 1.0);
        QCOMPARE(moved(requests("/upload", "POST", "2xx")), 1.0);
        QCOMPARE(moved("delivery_http_body_too_large_total"), 1.0);
        QCOMPARE(moved("delivery_http_header_too_large_total"), 0.0);
        // The refused body was never read; the login's and the upload's were, to the byte.
        QCOMPARE(
            moved(R"(delivery_http_request_body_bytes_total{listener="api",route="/buscador"})"),
            0.0);
        QCOMPARE(moved(R"(delivery_http_request_body_bytes_total{listener="api",route="/login"})"),
                 double(login.size()));
        QCOMPARE(moved(R"(delivery_http_request_body_bytes_total{listener="api",route="/upload"})"),
                 double(upload.size()));
        QCOMPARE(moved(R"(delivery_http_request_duration_seconds_count{listener="api",)"
                       R"(route="/getstates"})"),
                 1.0);
        QCOMPARE(moved(R"(delivery_catalogue_served_total)"), 1.0);
        // The login was refused with 401, yet the outcome is "done": it tells that the storage
        // operation was carried out, not that the password was right.
        QCOMPARE(moved(R"(delivery_storage_operations_total{operation="login.check",)"
                       R"(outcome="done"})"),
                 1.0);
        QCOMPARE(moved(R"(delivery_throttled_total{what="login"})"), 0.0);

        // A gauge, so its value is compared rather than its movement.
        QCOMPARE(value(after, "delivery_http_requests_in_flight"), 0.0);
    }

    // Label values come from the route table: a scanner's paths and methods add no series.
    void randomPathsAddNoSeries() {
        ServerProcess server({"--metrics-port", "0"});
        QVERIFY2(server.start(), qPrintable(server.output()));
        auto* random = QRandomGenerator::global();
        const auto randomPath = [&] {
            return "/" + std::to_string(random->generate64()) + "/x" +
                   std::to_string(random->generate()) + ".png";
        };
        // Each kind of request once, so that the series they share exist.
        for (const int port : {server.apiPort(), server.imagePort()}) {
            // Two listeners times two methods make the 4 requests awaited below and added to the
            // later totals.
            for (const std::string method : {"GET", "SCAN"}) {
                QVERIFY(httpRequest(port, method, randomPath(), {}, {}).status >= 400);
            }
        }
        Series warmed;
        QTRY_VERIFY_WITH_TIMEOUT(
            requestsCounted(warmed = parse(scrapeText(server.metricsPort()))) == 4, 5000);

        constexpr int kRequests = 10'000;
        int answered = 0;
        for (const int port : {server.apiPort(), server.imagePort()}) {
            // One connection per listener carries 5,000 requests, each reply read before the next
            // is sent, so it must stay open through every error reply.
            TestConnection connection(port);
            for (int i = 0; i < kRequests / 2; ++i) {
                // Odd turns send GET, even ones a method not used before: SCAN0, SCAN2, up to
                // SCAN4998. That is 2,500 names per listener, each of which would add a series if
                // methods were used as labels unchanged.
                const std::string method = i % 2 ? "GET" : "SCAN" + std::to_string(i);
                if (!connection.send(method + " " + randomPath() +
                                     " HTTP/1.1\r\nHost: x\r\n\r\n")) {
                    // Leaving early makes answered fall short, and the comparison after the loops
                    // fails.
                    break;
                }
                if (connection.readReply().status >= 400) ++answered;
            }
        }
        QCOMPARE(answered, kRequests);
        Series after;
        QTRY_VERIFY_WITH_TIMEOUT(
            requestsCounted(after = parse(scrapeText(server.metricsPort()))) == kRequests + 4,
            5000);
        // The warm-up already created the series these requests share, so the number must not
        // grow; the message names the additions.
        QVERIFY2(after.size() == warmed.size(), newSeries(warmed, after).c_str());
        double unmatched = 0;
        // Every request must have landed on one of the two catch-all routes, "unmatched" or
        // "/{name}"; one credited to another route would leave the sum below 10,004.
        for (const auto& [name, count] : after) {
            if (name.starts_with("delivery_http_requests_total{") &&
                (name.find(R"(route="unmatched")") != std::string::npos ||
                 name.find(R"(route="/{name}")") != std::string::npos)) {
                unmatched += count;
            }
        }
        QCOMPARE(unmatched, double(kRequests + 4));
    }
};

// Runs without a GUI, but with the application object and event loop that QProcess and the waiting
// macros use. The class is defined in a .cpp file, so its moc output is included after it.
QTEST_GUILESS_MAIN(MetricsTest)
#include "test_metrics.moc"
