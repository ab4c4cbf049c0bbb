// Loaded into the real client by tst_entry_point (LD_PRELOAD): once the client's event loop
// runs and its window has its icon (set after the first frame), it writes what the entry point
// set up to the file named by DELIVERY_ENTRY_PROBE_OUT and asks the client to quit, so that the
// client ends as it does when its window is closed. Without an icon it reports after 30 s.

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

void report() {
    const QIcon icon = QGuiApplication::windowIcon();
    QJsonArray sizes;
    for (const QSize& size : icon.availableSizes()) sizes.append(size.width());
    const QJsonObject seen{
        {QStringLiteral("applicationName"), QCoreApplication::applicationName()},
        {QStringLiteral("applicationVersion"), QCoreApplication::applicationVersion()},
        {QStringLiteral("desktopFileName"), QGuiApplication::desktopFileName()},
        {QStringLiteral("iconName"), icon.name()},
        {QStringLiteral("iconIsNull"), icon.isNull()},
        {QStringLiteral("iconSizes"), sizes},
    };
    QFile out(qEnvironmentVariable("DELIVERY_ENTRY_PROBE_OUT"));
    if (out.open(QIODevice::WriteOnly)) out.write(QJsonDocument(seen).toJson());
    QCoreApplication::quit();
}

constexpr int kLookIntervalMs = 20;
constexpr int kPatienceMs = 30'000;

void reportOnceIconSet(int waitedMs) {
    if (!QGuiApplication::windowIcon().isNull() || waitedMs >= kPatienceMs) {
        report();
        return;
    }
    QTimer::singleShot(kLookIntervalMs, QCoreApplication::instance(),
                       [waitedMs] { reportOnceIconSet(waitedMs + kLookIntervalMs); });
}

// Runs as the application object is made, before main() goes on: the report waits for the
// event loop.
void atStartup() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { reportOnceIconSet(0); }, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(atStartup)
