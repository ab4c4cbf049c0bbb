// The operator files of deploy/prometheus pass Prometheus's own checks, and a real Prometheus
// server, started on loopback with that configuration, scrapes two instances.
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <set>

#include "support/http_client.h"
#include "support/nginx_process.h"
#include "support/server_process.h"

namespace {

// The operator files are checked in two ways. promtool runs on them as they stand, in their own
// folder, and its exit code decides. Then a copy of the configuration is pointed at two running
// instances and given to a real Prometheus, which is polled over its HTTP API until both instances
// show up. The requests are made before Prometheus starts, so the expected counts are already
// fixed when it first scrapes.
const QString kOperatorFiles = QStringLiteral(DELIVERY_PROMETHEUS_FILES);

// Runs promtool; its exit code and what it said.
std::pair<int, QString> promtool(const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(kOperatorFiles);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStandardPaths::findExecutable("promtool"), arguments);
    // A timeout and a crash both give -1, so a caller that compares with 0 sees them as failures
    // too.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, "promtool did not finish"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// One request as HTTP/1.0, so that the reply ends with the connection (never chunked).
Reply getOnce(int port, const std::string& target) {
    TestConnection connection(port);
    // While Prometheus is still starting, the send can fail. The empty reply then counts as "not
    // yet" in the polling loop.
    if (!connection.send("GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")) return {};
    return connection.readReply();
}

}  // namespace

class PrometheusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable("promtool").isEmpty(),
                 "promtool (package prometheus) is needed");
    }

    void operatorFilesPassPrometheusChecks_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("config and its rule files")
            << QStringList{"check", "config", "prometheus.yml"};
        QTest::newRow("rules") << QStringList{"check", "rules", "delivery-alerts.yml"};
        // Each alert fires on what should raise it, and only there.
        QTest::newRow("alerts fire") << QStringList{"test", "rules", "delivery-alerts.test.yml"};
    }
    void operatorFilesPassPrometheusChecks() {
        QFETCH(QStringList, arguments);
        const auto [code, said] = promtool(arguments);
        QVERIFY2(code == 0, qPrintable(said));
    }

    void prometheusScrapesTwoInstances() {
        const QString prometheus = QStandardPaths::findExecutable("prometheus");
        QVERIFY2(!prometheus.isEmpty(), "prometheus is needed");
        ServerProcess first({"--metrics-port", "0"});
        ServerProcess second({"--metrics-port", "0"});
        QVERIFY2(first.start(), qPrintable(first.output()));
        QVERIFY2(second.start(), qPrintable(second.output()));
        // One request goes to the first instance and two to the second. With different counts, a
        // mix-up of the two instances would show.
        QCOMPARE(httpGet(first.apiPort(), "/health").status, 200);
        QCOMPARE(httpGet(second.apiPort(), "/health").status, 200);
        QCOMPARE(httpGet(second.apiPort(), "/health").status, 200);

        // The repository's configuration, with the two instances for targets and a quick scrape.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile source(kOperatorFiles + "/prometheus.yml");
        QVERIFY(source.open(QIODevice::ReadOnly));
        QString config = QString::fromUtf8(source.readAll());
        const QString targets = "          - 10.0.0.11:9180\n          - 10.0.0.12:9180\n";
        // A replace that finds nothing changes nothing and says nothing, so each text is checked
        // first. The match includes the indentation and line ends of the shipped file.
        QVERIFY(config.contains(targets));
        const auto target = [](int port) {
            return QString("          - 127.0.0.1:%1\n").arg(port);
        };
        config.replace(targets, target(first.metricsPort()) + target(second.metricsPort()));
        QVERIFY(config.contains("scrape_interval: 15s"));
        config.replace("scrape_interval: 15s", "scrape_interval: 1s");
        // Prometheus rejects a scrape timeout longer than the scrape interval, so the timeout has
        // to come down to 1s along with it.
        QVERIFY(config.contains("scrape_timeout: 5s"));
        config.replace("scrape_timeout: 5s", "scrape_timeout: 1s");
        QFile written(folder.filePath("prometheus.yml"));
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(config.toUtf8());
        // Closing flushes the text to disk before Prometheus reads it.
        written.close();
        // Prometheus resolves relative rule file names from the folder of its configuration, so
        // the rules have to lie beside the copy.
        QVERIFY(QFile::copy(kOperatorFiles + "/delivery-alerts.yml",
                            folder.filePath("delivery-alerts.yml")));

        const int port = freeLoopbackPort();
        QVERIFY(port > 0);
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.setStandardOutputFile(folder.filePath("prometheus.log"));
        // This runs in the child before Prometheus starts: the kernel will send it SIGTERM if the
        // test process dies, so a crashed test leaves no server behind.
        server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server.start(prometheus,
                     {"--config.file=" + folder.filePath("prometheus.yml"),
                      "--storage.tsdb.path=" + folder.filePath("data"),
                      QString("--web.listen-address=127.0.0.1:%1").arg(port), "--log.level=warn"});
        QVERIFY(server.waitForStarted(10000));
        // QVERIFY and QCOMPARE return from the test on failure, so the server is stopped by a
        // destructor, which runs on every return. The object is declared after the process and the
        // folder and is therefore destroyed first, while both still exist.
        struct Stop {
            QProcess& process;
            ~Stop() {
                process.terminate();
                if (!process.waitForFinished(20000)) {
                    process.kill();
                    process.waitForFinished(5000);
                }
            }
        } stop{server};

        const std::string query =
            "/api/v1/query?query=" +
            QUrl::toPercentEncoding(R"(delivery_http_requests_total{route="/health",code="2xx"})")
                .toStdString();
        std::map<std::string, double> counts;  // by instance
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            // Clearing makes each round judge one reply alone, not a mix of several.
            counts.clear();
            const Reply reply = getOnce(port, query);
            if (reply.status == 200 && reply.json.is_object() &&
                reply.json["data"]["result"].is_array()) {
                for (const auto& series : reply.json["data"]["result"]) {
                    // Prometheus gives a sample as a pair of timestamp and value, with the value
                    // as a string, hence index 1 and stod.
                    counts[series["metric"].value("instance", "")] =
                        std::stod(series["value"][1].get<std::string>());
                }
            }
            if (counts.size() == 2) break;
            // This is also the pause between polls: it returns false after 250 ms while the server
            // still runs.
            if (server.waitForFinished(250)) break;  // it stopped: its log says why
        }
        QFile log(folder.filePath("prometheus.log"));
        log.open(QIODevice::ReadOnly);
        QVERIFY2(counts.size() == 2, log.readAll().constData());
        // Prometheus labels a target with its host and port unless told otherwise, which gives the
        // keys to look up.
        const auto instance = [](int port) { return "127.0.0.1:" + std::to_string(port); };
        QCOMPARE(counts[instance(first.metricsPort())], 1.0);
        QCOMPARE(counts[instance(second.metricsPort())], 2.0);
    }
};

QTEST_GUILESS_MAIN(PrometheusTest)
#include "test_prometheus.moc"
