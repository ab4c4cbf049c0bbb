// Trace lines on their way to the process's streams: a reader of standard output that does not
// read holds up nobody, lines arrive in the order they were written, and the process's end
// writes what is still on its way.

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "providers/trace/trace.h"

using namespace delivery;
using namespace std::chrono_literals;

namespace {

// Far beyond what a pipe holds (64 KiB) while nobody reads it.
const std::string kLongLine(4 * 1024 * 1024, 'x');

// What the child run writes before it returns from main().
void writeLinesAndLeave() {
    trace::line("first");
    trace::devLog("beside");
    trace::line(kLongLine);
    trace::line("last");
}

}  // namespace

class TestTraceWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Standard output goes to a pipe that nobody reads until every line is handed over.
    void writingDoesNotWaitForTheReader() {
        std::fflush(stdout);  // the test's own output stays out of the pipe
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        const int savedStdout = ::dup(STDOUT_FILENO);
        QVERIFY(savedStdout >= 0);
        QVERIFY(::dup2(ends[1], STDOUT_FILENO) >= 0);
        ::close(ends[1]);

        std::future<void> handing = std::async(std::launch::async, [] {
            trace::line("first");
            trace::line(kLongLine);
            trace::line("last");
        });
        // A writer that waited for the reader would wait for ever; any bound tells them apart.
        const bool handedOver = handing.wait_for(30s) == std::future_status::ready;

        const std::string expected = "first\n" + kLongLine + "\nlast\n";
        std::string read;
        std::thread reader([&] {
            std::vector<char> buffer(64 * 1024);
            while (read.size() < expected.size()) {
                pollfd readable{ends[0], POLLIN, 0};
                if (::poll(&readable, 1, 30000) <= 0) break;  // lines that never come
                const ssize_t n = ::read(ends[0], buffer.data(), buffer.size());
                if (n <= 0) break;
                read.append(buffer.data(), static_cast<std::size_t>(n));
            }
        });
        handing.wait();
        reader.join();
        ::dup2(savedStdout, STDOUT_FILENO);
        ::close(savedStdout);
        ::close(ends[0]);

        QVERIFY2(handedOver, "writing a line waited for the reader of standard output");
        QVERIFY2(read == expected, "the lines came out of order, incomplete or more than once");
    }

    // A process that ends right after writing still writes every line, in order.
    void theProcessEndWritesWhatIsOnItsWay() {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-and-leave")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput().toStdString(), "first\n" + kLongLine + "\nlast\n");
        QCOMPARE(child.readAllStandardError(), QByteArray("[devlog] beside\n"));
    }
};

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "--write-and-leave") == 0) {
        writeLinesAndLeave();
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestTraceWriter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trace_writer.moc"
