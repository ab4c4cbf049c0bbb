// The database stops under a running server: every request that needs it is answered 503 at
// once, with Retry-After, and nothing is acknowledged that was not stored, while the catalogue
// and /health answer from memory; once the database is back the same server process serves
// again, with everything acknowledged before the outage.
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <memory>

#include "support/http_client.h"
#include "support/image_samples.h"
#include "support/pg_test_cluster.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// Runs one real server on a private PostgreSQL cluster, then stops and restarts the cluster
// beneath it. The slots share that server and depend on their order: the set-up stores an account,
// a session token and antes.png; the first test stops the cluster, sends its requests and starts
// the cluster again; the second checks what was kept, what was refused and that new writes work.
const std::string kPassword = "contraseña segura";

std::string credentials(const std::string& email) {
    return Json{{"email", email}, {"password", kPassword}}.dump();
}

// Matches the whole name, not a part of it. The reply must carry "images": nlohmann's operator[]
// on a const object requires the key to exist.
bool listed(const Reply& list, const std::string& name) {
    const Json& names = list.json["images"];
    return std::find(names.begin(), names.end(), Json(name)) != names.end();
}

}  // namespace

class DatabaseOutageTest : public QObject {
    Q_OBJECT

    PrivatePgCluster cluster_;
    // Made in initTestCase, as it needs the cluster's connection string. Declared after cluster_,
    // so it is destroyed first, while the cluster object still exists.
    std::unique_ptr<ServerProcess> server_;
    std::string token_;
    // Noted once after the start and compared after the outage, to show that the process was not
    // replaced.
    qint64 pid_ = 0;

    int api() const { return server_->apiPort(); }
    // What /health says of the database, from the server's memory.
    std::string storageState() const {
        // A reply without the field gives "?", which equals neither state the tests wait for.
        return httpGet(api(), "/health").json.value("storage", std::string("?"));
    }
    int images() const { return server_->imagePort(); }

private slots:
    void initTestCase() {
        QVERIFY(cluster_.ok());
        // Images are kept in PostgreSQL too, so the image routes also depend on the cluster being
        // up.
        server_ = std::make_unique<ServerProcess>(QStringList{
            "--database", QString::fromStdString(cluster_.conninfo()), "--images", "postgresql"});
        QVERIFY2(server_->start(), qPrintable(server_->output()));
        pid_ = server_->pid();
        token_ = registerAndLogIn(api(), "antes@example.com", kPassword);
        QVERIFY(!token_.empty());
        QVERIFY(uploadImage(api(), "antes.png", samples::png()).isSuccess());
        QVERIFY(httpGet(api(), "/getstates").isSuccess());  // the catalogue reply is kept
    }

    void cleanupTestCase() {
        // The pointer is still null if the cluster check failed before the server was made.
        if (server_) QVERIFY(server_->stop());
    }

    void everyRouteThatNeedsTheDatabaseAnswers503AtOnce() {
        QVERIFY(cluster_.stop());
        const Headers session = {{"Authorization", token_}};
        // Each request is wrapped in a lambda so that it is sent inside the timed loop below, not
        // while this list is built.
        const std::vector<std::pair<const char*, std::function<Reply()>>> calls = {
            {"register",
             [&] {
                 return httpPost(api(), "/registro",
                                 registrationForm("durante@example.com", kPassword));
             }},
            {"log in", [&] { return httpPost(api(), "/login", credentials("antes@example.com")); }},
            {"provinces", [&] { return httpGet(api(), "/provincias", session); }},
            {"rename",
             [&] {
                 // Works on a copy, so the other calls keep a session without this header. The
                 // misspelt name differs from the stored "Madrid", and the next test looks for it
                 // in the catalogue.
                 Headers rename = session;
                 rename.emplace("provincia", R"({"co_provincia":"28","nombre":"Madriz"})");
                 return httpGet(api(), "/provincias", rename);
             }},
            {"search", [&] { return httpPost(api(), "/buscador", R"({"doc":"amor"})", session); }},
            {"image list", [&] { return httpGet(api(), "/getimages"); }},
            {"delete",
             [&] {
                 // Aims at the image stored before the outage; the next test finds it still
                 // listed, with the same bytes.
                 return httpGet(api(), "/getimages", {{"foto", R"({"name":"antes.png"})"}});
             }},
            {"upload", [&] { return uploadImage(api(), "durante.png", samples::png()); }},
            {"image file", [&] { return httpGet(images(), "/antes.png"); }},
            {"image head", [&] { return httpRequest(images(), "HEAD", "/antes.png", {}, {}); }},
        };
        std::string firstId;
        for (const auto& [name, call] : calls) {
            QElapsedTimer timer;
            timer.start();
            const Reply reply = call();
            // Only the first reply's id is kept, because the server's output is searched below for
            // the request that met the outage first.
            if (firstId.empty()) firstId = reply.header("x-request-id");
            QVERIFY2(reply.status == 503, qPrintable(QString("%1: %2 %3")
                                                         .arg(name)
                                                         .arg(reply.status)
                                                         .arg(QString::fromStdString(reply.body))));
            QVERIFY2(timer.elapsed() < 2000, name);
            QCOMPARE(reply.header("retry-after"), std::string("2"));
            // A HEAD reply has no body, so there is no error document to check.
            if (std::string_view(name) != "image head") QVERIFY2(reply.isError(), name);
        }
        // The note of the outage names the request it happened to, as its reply does.
        QVERIFY(!firstId.empty());
        QVERIFY2(server_->output().contains(QString::fromStdString("(request " + firstId + ")")),
                 qPrintable(server_->output()));
        // What needs no database still answers: the catalogue from memory, and /health, which
        // says that the database is out of reach.
        const Reply catalogue = httpGet(api(), "/getstates");
        QVERIFY(catalogue.isSuccess());
        QVERIFY(catalogue.body.find("\"Madrid\"") != std::string::npos);
        const Reply towns = httpPost(api(), "/municipios", R"({"co_provincia":"28"})");
        QVERIFY(towns.isSuccess());
        QVERIFY(towns.json["municipios"].size() > 100);
        // Polled rather than read once: /health reports what the server remembers, which may
        // change a little after the cluster stops.
        QTRY_COMPARE(storageState(), std::string("unreachable"));
        QCOMPARE(httpGet(api(), "/health").json.value("health", ""), std::string("degraded"));
        // The next test starts from a running cluster and relies on this.
        QVERIFY(cluster_.start());
    }

    void theSameServerServesAgainWithEverythingAcknowledged() {
        QCOMPARE(server_->pid(), pid_);
        // This wait comes before the requests below, which need the database: the server may take
        // a moment to notice that it is back.
        QTRY_COMPARE_WITH_TIMEOUT(storageState(), std::string("reachable"), 10000);
        QCOMPARE(httpGet(api(), "/health").json.value("health", ""), std::string("ok"));
        const Reply login = httpPost(api(), "/login", credentials("antes@example.com"));
        QVERIFY2(login.isSuccess(), login.body.c_str());
        // The token dates from before the outage, so the session must have survived as well.
        QCOMPARE(httpGet(api(), "/provincias", {{"Authorization", token_}}).status, 200);
        const Reply list = httpGet(api(), "/getimages");
        QVERIFY(listed(list, "antes.png"));
        QCOMPARE(httpGet(images(), "/antes.png").body, samples::png());
        // Refused during the outage, so never stored.
        QVERIFY(!listed(list, "durante.png"));
        // The password is the one sent with the refused registration, so a stored account would
        // have logged in.
        QCOMPARE(httpPost(api(), "/login", credentials("durante@example.com")).status, 401);
        const Reply catalogue = httpGet(api(), "/getstates");
        QVERIFY(catalogue.isSuccess());
        QVERIFY(catalogue.body.find("Madriz") == std::string::npos);

        // Fresh registrations and uploads show that writing works again, not only reading.
        QCOMPARE(
            httpPost(api(), "/registro", registrationForm("despues@example.com", kPassword)).status,
            201);
        QVERIFY(uploadImage(api(), "despues.png", samples::png()).isSuccess());
    }
};

QTEST_GUILESS_MAIN(DatabaseOutageTest)
#include "test_database_outage.moc"
