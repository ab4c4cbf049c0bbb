// The HTTP client over https:// against nginx running the repository's TLS servers in front of
// the real back end, with certificates from authorities the test makes: what it refuses
// (unknown issuer, host name, expiry, old protocols), with nothing reaching the back end and an
// error line that quotes nothing from the peer; the picture loader refusing alike; no redirect
// from https to plain http; and a TLS session resumed on every new connection after the first.

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "client_env.h"
#include "fake_http_server.h"
#include "providers/errors/errors.h"
#include "providers/http/curl_http_client.h"
#include "providers/http/redirects.h"
#include "providers/user_provider.h"
#include "support/nginx_process.h"
#include "support/server_process.h"
#include "test_ca.h"
#include "test_support.h"
#include "utils/pictures/picture_loader.h"

using namespace delivery;
using namespace delivery::testing;

namespace {

// The name the refused certificates carry: no error line may repeat what the peer says.
constexpr const char* kPeerChosenName = "peer-chosen-name";

const Json kLogin = Json{{"email", "ana@example.es"}, {"password", "Sup3r-Secr3t-Pw!"}};

std::string httpsUrl(int port) { return "https://127.0.0.1:" + std::to_string(port); }

// The access log's request lines, as nginx_process.h lays them out.
QStringList accessLog(const NginxProcess& nginx) {
    QFile file(nginx.accessLogPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Requests the back end logged, by its access log lines.
qsizetype backendRequests(ServerProcess& backend) {
    static const QRegularExpression requestLine("^\\S+ (api|images) \\S+ \"[A-Z]+ ",
                                                QRegularExpression::MultilineOption);
    return backend.output().count(requestLine);
}

}  // namespace

class TestTlsTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(authority.ok(), qPrintable(authority.failure()));
        QVERIFY2(stranger.ok(), qPrintable(stranger.failure()));
        QVERIFY2(backend.start(), qPrintable(backend.output()));
    }

    void refusals_data() {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("protocols");  // empty: the example's
        QTest::addColumn<QString>("refusal");    // empty: the calls go through
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString loopback = QStringLiteral("IP:127.0.0.1");

        // The same set-up with a good certificate, so that the rows below fail for their
        // certificate alone and the back end's log would have shown what got through.
        const auto good = authority.issue(loopback, now.addDays(-1), now.addDays(30));
        QTest::newRow("trusted") << good.certificate << good.key << QString() << QString();
        const auto unknown =
            stranger.issue(loopback, now.addDays(-1), now.addDays(30), kPeerChosenName);
        QTest::newRow("unknown issuer")
            << unknown.certificate << unknown.key << QString() << "unknown issuer";
        const auto otherHost =
            authority.issue(QStringLiteral("DNS:delivery.example.org,IP:127.0.0.2"),
                            now.addDays(-1), now.addDays(30), kPeerChosenName);
        QTest::newRow("wrong host name") << otherHost.certificate << otherHost.key << QString()
                                         << "not issued for that host name";
        const auto expired =
            authority.issue(loopback, now.addDays(-30), now.addDays(-1), kPeerChosenName);
        QTest::newRow("expired") << expired.certificate << expired.key << QString() << "expired";
        QTest::newRow("TLS 1.0 and 1.1 only") << good.certificate << good.key << "TLSv1 TLSv1.1"
                                              << "no TLS version of 1.2 or later";
    }

    void refusals() {
        QFETCH(QString, certificate);
        QFETCH(QString, key);
        QFETCH(QString, protocols);
        QFETCH(QString, refusal);
        QVERIFY2(!certificate.isEmpty(), qPrintable(authority.failure() + stranger.failure()));
        NginxProcess::Tls tls{certificate, key, {}};
        if (!protocols.isEmpty()) {
            // OpenSSL's default security level rules out what TLS 1.0 and 1.1 sign with.
            tls.directives = {{"ssl_protocols", protocols}, {"ssl_ciphers", "DEFAULT:@SECLEVEL=0"}};
        }
        NginxProcess nginx(upstreams(), tls);
        QVERIFY2(nginx.start(), qPrintable(nginx.failure()));
        const qsizetype before = backendRequests(backend);

        TraceRecorder trace;
        http::CurlHttpClient http(http::TransferLimits{}, trusting(authority));
        UserProvider users(serviceEnv(&http, nullptr, httpsUrl(nginx.tlsApiPort())));
        QString error;
        try {
            (void)await(users.loginMap(kLogin));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        pictures::PictureLoader pictures(http);
        const QImage picture =
            await(pictures.load(httpsUrl(nginx.tlsImagePort()) + "/img.jpg", QSize(32, 32), 1.0));
        nginx.stop();  // every request it took in has ended and been logged

        if (refusal.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(accessLog(nginx).size(), 2);
            QTRY_COMPARE(backendRequests(backend), before + 2);
            return;
        }
        // One line naming what failed, and nothing the peer chose.
        QVERIFY2(error.startsWith("TLS ") && error.contains(refusal), qPrintable(error));
        QVERIFY(!error.contains('\n'));
        QVERIFY2(!error.contains(kPeerChosenName) && !error.contains("example.org"),
                 qPrintable(error));
        // The picture loader refuses alike; its cause goes to the developer log.
        QVERIFY(picture.isNull());
        QVERIFY2(trace.devLogLines.join('\n').contains(refusal),
                 qPrintable(trace.devLogLines.join('\n')));
        // Nothing reached nginx's HTTP side nor the back end.
        QCOMPARE(accessLog(nginx), QStringList());
        QCOMPARE(backendRequests(backend), before);
    }

    void noRedirectFromHttpsToPlainHttp() {
        FakeHttpServer scripted;
        FakeHttpServer plain;
        const QByteArray location = QByteArray::fromStdString(plain.baseUrl()) + "/login";
        scripted.setHandler([&](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply::redirect(location, 307);
        });
        // Answers, so that a client that does follow fails this test rather than waits.
        plain.setHandler([](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply::json("{\"status\": \"success\"}");
        });
        const auto certificate = authority.issueForLoopback();
        NginxProcess nginx({{scripted.port(), scripted.port()}, {scripted.port(), scripted.port()}},
                           NginxProcess::Tls{certificate.certificate, certificate.key, {}});
        QVERIFY2(nginx.start(), qPrintable(nginx.failure()));

        http::CurlHttpClient http(http::TransferLimits{}, trusting(authority));
        UserProvider users(serviceEnv(&http, nullptr, httpsUrl(nginx.tlsApiPort())));
        QString error;
        try {
            (void)await(users.loginMap(kLogin));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        QVERIFY2(error.contains("https to plain http"), qPrintable(error));
        // The login reached the scripted server over TLS, and its redirect was not followed.
        QCOMPARE(scripted.requests().size(), 1);
        QCOMPARE(scripted.requests()[0].method, QByteArray("POST"));
        QCOMPARE(http.transfersUnderWay(), 0);
        QCOMPARE(plain.connectionsAccepted(), 0);
    }

    // Where a redirect may lead from https: only https, whatever the status or the spelling.
    void redirectTargets_data() {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("followedTo");  // empty: refused
        QTest::newRow("307 to http") << QByteArray("http://127.0.0.1:9/login") << 307 << QString();
        QTest::newRow("303 to http") << QByteArray("http://127.0.0.1:9/login") << 303 << QString();
        QTest::newRow("upper-case scheme")
            << QByteArray("HTTP://127.0.0.1/login") << 308 << QString();
        QTest::newRow("https elsewhere")
            << QByteArray("https://127.0.0.2:8443/x") << 307 << "https://127.0.0.2:8443/x";
        QTest::newRow("scheme-relative")
            << QByteArray("//127.0.0.2/x") << 302 << "https://127.0.0.2/x";
        QTest::newRow("same server") << QByteArray("/x") << 301 << "https://127.0.0.1:8443/x";
    }

    void redirectTargets() {
        QFETCH(QByteArray, location);
        QFETCH(int, status);
        QFETCH(QString, followedTo);
        http::HttpRequest request;
        request.method = http::HttpRequest::Method::Post;
        request.url = "https://127.0.0.1:8443/login";
        request.textBody = kLogin.dump();
        http::HttpResponse reply;
        reply.status = status;
        reply.headers.add("Location", location.toStdString());
        if (followedTo.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(errors::TransportError,
                                     http::redirectedRequest(request, reply));
        } else {
            QCOMPARE(QString::fromStdString(http::redirectedRequest(request, reply)->url),
                     followedTo);
        }
    }

    void sessionResumedOnEveryNewConnection() {
        const auto certificate = authority.issueForLoopback();
        NginxProcess nginx(upstreams(),
                           NginxProcess::Tls{certificate.certificate, certificate.key, {}});
        QVERIFY2(nginx.start(), qPrintable(nginx.failure()));
        http::CurlHttpClient http(http::TransferLimits{}, trusting(authority));
        http::HttpRequest list;
        list.url = httpsUrl(nginx.tlsApiPort()) + "/getimages";
        for (int call = 0; call < 3; ++call) QCOMPARE(await(http.send(list)).status, 200);
        nginx.stop();

        // "<address> <connection> <TLS version> <r when resumed, else .> "<request>" <status>"
        QStringList connections;
        QStringList resumed;
        for (const QString& line : accessLog(nginx)) {
            const QStringList fields = line.split(' ');
            QVERIFY2(fields.size() > 4, qPrintable(line));
            connections << fields[1];
            resumed << fields[3];
        }
        QCOMPARE(resumed, (QStringList{".", "r", "r"}));
        connections.removeDuplicates();
        QCOMPARE(connections.size(), 3);
    }

private:
    static http::TlsSettings trusting(const TestCertificateAuthority& ca) {
        return http::TlsSettings{ca.certificate().toStdString()};
    }
    // The example's two upstreams name two instances; both lines lead to the one back end.
    std::vector<NginxProcess::Instance> upstreams() {
        const NginxProcess::Instance instance{backend.apiPort(), backend.imagePort()};
        return {instance, instance};
    }

    TestCertificateAuthority authority;
    TestCertificateAuthority stranger{QStringLiteral("Stranger CA")};
    ServerProcess backend{QStringList{"--trusted-proxy", "127.0.0.1"}};
};

QTEST_MAIN(TestTlsTransport)
#include "tst_tls_transport.moc"
