/*
 * Runs the server binary as a child process and learns its addresses from what it prints. start()
 * launches it and polls output() until the line naming both URLs appears; the destructor ends the
 * process.
 */
#include "backend_process.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

namespace delivery::testing {

#ifdef DELIVERY_SERVER_BIN
static const QString kServerBinary = QStringLiteral(DELIVERY_SERVER_BIN);
#else
static const QString kServerBinary;
#endif

BackendProcess::BackendProcess(QStringList extraArguments)
    : extraArguments_(std::move(extraArguments)) {
    // Folds stderr into stdout, so the readAll() in output() picks up both.
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

BackendProcess::~BackendProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        // Asks politely first and kills only after five seconds; the wait below then lets the
        // killed process finish.
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
}

bool BackendProcess::available() {
    return !kServerBinary.isEmpty() && QFileInfo::exists(kServerBinary);
}

QString BackendProcess::binary() { return kServerBinary; }

QByteArray BackendProcess::output() {
    // readAll() empties the process's buffer, so the text is gathered here and each poll in
    // start() matches against everything written so far.
    output_ += process_.readAll();
    return output_;
}

bool BackendProcess::start(int timeoutMs) {
    if (!available()) return false;
    const QStringList arguments = QStringList{QStringLiteral("--api-port"),   QStringLiteral("0"),
                                              QStringLiteral("--image-port"), QStringLiteral("0"),
                                              QStringLiteral("--data-dir"),   dir_.path()} +
                                  extraArguments_;
    // A launcher named by the environment stands in for the server (given the server and its
    // arguments) and prints the same line: several instances behind nginx, for instance.
    const QString launcher = qEnvironmentVariable("DELIVERY_E2E_BACKEND_LAUNCHER");
    if (launcher.isEmpty()) {
        process_.start(kServerBinary, arguments);
    } else {
        process_.start(launcher, QStringList{kServerBinary} + arguments);
    }
    static const QRegularExpression listening(QStringLiteral("listening api=(\\S+) images=(\\S+)"));
    const bool up = QTest::qWaitFor(
        [&] {
            const auto match = listening.match(QString::fromUtf8(output()));
            // A server that has exited ends the wait early by returning true, without any URL
            // being set. That is why the final result also checks apiUrl_.
            if (!match.hasMatch()) return process_.state() == QProcess::NotRunning;
            apiUrl_ = match.captured(1).toStdString();
            imageUrl_ = match.captured(2).toStdString();
            return true;
        },
        timeoutMs);
    return up && !apiUrl_.empty();
}

}  // namespace delivery::testing
