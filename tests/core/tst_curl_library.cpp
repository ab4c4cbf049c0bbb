// libcurl loaded at run time: a library that is not there fails each request that needs it
// with a TransportError, on the thread that asks as on the loading thread, and never crashes.
// This test builds the loader on its own with the file name of a library that does not exist.

#include <QCoreApplication>
#include <QTest>

#include "providers/errors/errors.h"
#include "providers/http/curl_library_internal.h"

using namespace delivery;

class TestCurlLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aMissingLibraryFailsEveryCallThatNeedsIt() {
        QVERIFY(!http::CurlLibrary::isLoaded());
        QFuture<void> loading = http::CurlLibrary::loadInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(loading.isFinished(), 10000);
        QVERIFY(!http::CurlLibrary::isLoaded());
        // The same answer on every later call, at once.
        for (int i = 0; i < 2; ++i) {
            try {
                http::curlApi();
                QFAIL("a missing library was reported loaded");
            } catch (const errors::TransportError& e) {
                QVERIFY2(QByteArray(e.what()).contains("could not be loaded"), e.what());
            }
        }
        QVERIFY(http::CurlLibrary::loadInBackground().isFinished());
    }
};

QTEST_GUILESS_MAIN(TestCurlLibrary)
#include "tst_curl_library.moc"
