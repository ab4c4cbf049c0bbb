// Starting the executable: a port that another server holds is refused, not shared.
#include <QTest>

#include "support/server_process.h"

class ServerProcessTest : public QObject {
    Q_OBJECT

private slots:
    void portHeldByAnotherServerIsRefused() {
        ServerProcess first;
        QVERIFY2(first.start(), qPrintable(first.output()));

        // Later options win, so this asks for the first server's API port.
        ServerProcess second({"--api-port", QString::number(first.apiPort())});
        QVERIFY(!second.start());
        QVERIFY2(second.output().contains("cannot listen"), qPrintable(second.output()));
        QVERIFY(first.stop());
    }
};

QTEST_GUILESS_MAIN(ServerProcessTest)
#include "test_server_process.moc"
