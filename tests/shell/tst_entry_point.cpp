// The real client binary, started as a user starts it on an X display (Xvfb, on a display of
// its own): what its main() sets up before the window opens (program name, version, desktop
// file name, icon from the icon theme) and that it ends cleanly. The other start-up tests build
// main.cpp without its main(); this one runs it. A probe loaded into the process reports what
// the application object holds.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class TestEntryPoint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mainSetsTheNameTheDesktopEntryAndTheIcon() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Under another file name, so that a name main() did not set would show.
        const QString program = dir.filePath(QStringLiteral("renamed-client"));
        QVERIFY(QFile::copy(QStringLiteral(DELIVERY_APP_BINARY), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));

        // An icon theme holding the client's icon under its desktop entry's name, as the
        // package installs it.
        const QString icons = dir.filePath(QStringLiteral("data/icons/hicolor"));
        QVERIFY(QDir().mkpath(icons + QStringLiteral("/48x48/apps")));
        QVERIFY(QFile::copy(QStringLiteral(DELIVERY_APP_ICON_48),
                            icons + QStringLiteral("/48x48/apps/" DELIVERY_APP_ID ".png")));
        QFile index(icons + QStringLiteral("/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write(
            "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
            "[48x48/apps]\nSize=48\nType=Fixed\n");
        index.close();
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // The icon theme is the desktop's: the offscreen platform has none.
        QProcess display;
        display.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1024x768x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const auto stopDisplay = qScopeGuard([&] {
            display.terminate();
            if (!display.waitForFinished(10000)) display.kill();
        });
        QVERIFY2(display.waitForStarted(10000), "Xvfb did not start (package xvfb)");
        QTRY_VERIFY_WITH_TIMEOUT(display.canReadLine(), 30000);
        const QString displayNumber = QString::fromLatin1(display.readLine().trimmed());

        const QString report = dir.filePath(QStringLiteral("report.json"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DELIVERY_ENTRY_PROBE));
        environment.insert(QStringLiteral("DELIVERY_ENTRY_PROBE_OUT"), report);
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + displayNumber);
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        // The sanitizer build's runtime would have itself first among the preloaded libraries.
        // Its leak check stays off in this process: on a real X display the system's D-Bus
        // library keeps a buffer to the end, which is none of ours; the other tests check ours.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":verify_asan_link_order=0:detect_leaks=0"));
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(program, QStringList());
        QVERIFY2(client.waitForFinished(120000), "the client did not end");
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());

        QFile written(report);
        QVERIFY2(written.open(QIODevice::ReadOnly), "the probe wrote nothing");
        const QJsonObject seen = QJsonDocument::fromJson(written.readAll()).object();
        QCOMPARE(seen[QStringLiteral("applicationName")].toString(),
                 QStringLiteral("delivery-app"));
        QCOMPARE(seen[QStringLiteral("applicationVersion")].toString(),
                 QStringLiteral(DELIVERY_VERSION));
        QCOMPARE(seen[QStringLiteral("desktopFileName")].toString(),
                 QStringLiteral(DELIVERY_APP_ID));
        QCOMPARE(seen[QStringLiteral("iconName")].toString(), QStringLiteral(DELIVERY_APP_ID));
        QCOMPARE(seen[QStringLiteral("iconIsNull")].toBool(), false);
        QVERIFY(seen[QStringLiteral("iconSizes")].toArray().contains(48));
    }
};

QTEST_GUILESS_MAIN(TestEntryPoint)
#include "tst_entry_point.moc"
