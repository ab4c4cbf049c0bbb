// What the server acknowledged survives a kill -9 in the middle of registrations and uploads,
// the database stays sound, and no temporary file outlives a restart; SIGTERM during an upload
// exits cleanly and removes the upload's temporary file. Also the modes of the data folder.
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/image_samples.h"
#include "support/server_process.h"

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Runs real servers and judges them by the files they leave and by what they answer after a
// restart. The kill test has threads write through HTTP, notes a write only once its success reply
// has arrived, and looks for every noted one at the end. The other tests cover a stop in
// mid-upload and the permissions of an existing folder. The helpers read the database, the images
// folder and the file modes directly from disk.
QString integrity(const QString& database) {
    sqlite3* db = nullptr;
    // Opened read-only and without the create flag, so a missing file is an error and not a new,
    // empty database that would pass.
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        return "cannot open";
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    QString result = "no answer";
    // The first row is enough: it says "ok" for a sound database and otherwise describes a
    // problem. If the statement could not be prepared, no row comes and "no answer" stays.
    if (sqlite3_step(statement) == SQLITE_ROW) {
        result =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    // The text belongs to the statement, so it was copied into result before this line frees it.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// The names begin with a dot, so without QDir::Hidden the list would leave them out.
QStringList temporaryFiles(const QString& dataDir) {
    return QDir(dataDir + "/images").entryList({".upload-*"}, QDir::Files | QDir::Hidden);
}

int modeOf(const QString& path) {
    struct stat info {};
    ::stat(path.toUtf8().constData(), &info);
    // Drops the file type and keeps the permission and special bits: 0100600 becomes 0600.
    return static_cast<int>(info.st_mode & 07777);
}

}  // namespace

class DurabilityTest : public QObject {
    Q_OBJECT

private slots:
    void acknowledgedWritesSurviveKill9() {
        QTemporaryDir folder;
        const QString dataDir = folder.filePath("data");
        // One object and one folder serve all the rounds, so each start opens what the previous
        // kill left behind.
        ServerProcess server({"--registrations-per-hour", "0"}, dataDir);
        std::mutex mutex;
        // Both sets are filled by three threads under the mutex, and read without it only after
        // the last join.
        std::set<std::string> accounts;  // acknowledged
        std::set<std::string> images;
        for (int round = 0; round < 5; ++round) {
            QVERIFY2(server.start(), qPrintable(server.output()));
            const int api = server.apiPort();
            std::atomic<bool> running{true};
            std::vector<std::thread> writers;
            for (int w = 0; w < 3; ++w) {
                writers.emplace_back([&, w] {
                    for (int i = 0; running; ++i) {
                        // Round 2, writer 1, item 7 gives "2-1-7". No id repeats, so a 409 at the
                        // end can only come from the account stored earlier.
                        const std::string id = std::to_string(round) + "-" + std::to_string(w) +
                                               "-" + std::to_string(i);
                        const std::string email = "k" + id + "@example.com";
                        const Json form = {{"email", email},
                                           {"password", "clave"},
                                           {"nombre", "K"},
                                           {"apellido", "L"},
                                           {"tel", "1"}};
                        // A request cut off by the kill is not noted: it may or may not have been
                        // stored, and the test claims nothing about it.
                        if (httpPost(api, "/registro", form.dump()).status == 201) {
                            std::lock_guard lock(mutex);
                            accounts.insert(email);
                        }
                        const std::string name = "k" + id + ".png";
                        std::string content = samples::png();
                        // Brings the sample to exactly 200,000 bytes, filled with a letter that
                        // changes with i (27 gives 'b'). The length is compared after the restart,
                        // so a shortened file would show.
                        content.resize(200'000, static_cast<char>('a' + i % 26));
                        if (uploadImage(api, name, content).status == 200) {
                            std::lock_guard lock(mutex);
                            images.insert(name);
                        }
                    }
                });
            }
            // The rounds last 700, 900, 1100, 1300 and 1500 ms, so the kills fall at different
            // moments of the work.
            QTest::qWait(700 + 200 * round);
            // The kill comes before the flag is cleared, so the writers are still sending when the
            // server dies. The joins then end every use of this round's locals.
            server.kill();
            running = false;
            for (auto& writer : writers) writer.join();
        }
        // Without these two checks, a run in which nothing was acknowledged would pass the loops
        // below with nothing to compare.
        QVERIFY(!accounts.empty());
        QVERIFY(!images.empty());
        // Looked at before the restart, with no server running on the folder.
        QCOMPARE(integrity(dataDir + "/delivery.sqlite3"), QString("ok"));

        QVERIFY2(server.start(), qPrintable(server.output()));
        QVERIFY(temporaryFiles(dataDir).isEmpty());
        for (const std::string& email : accounts) {
            const Json login = {{"email", email}, {"password", "clave"}};
            // Wrong password on purpose: 401 for a stored account and an unknown one alike, so
            // the proof is the registration refused as taken.
            const Json again = {{"email", email},
                                {"password", "x"},
                                {"nombre", "K"},
                                {"apellido", "L"},
                                {"tel", "1"}};
            QCOMPARE(httpPost(server.apiPort(), "/registro", again.dump()).status, 409);
            (void)login;
        }
        const Json listed = httpGet(server.apiPort(), "/getimages").json["images"];
        for (const std::string& name : images) {
            QVERIFY2(std::find(listed.begin(), listed.end(), Json(name)) != listed.end(),
                     name.c_str());
            QCOMPARE(httpGet(server.imagePort(), "/" + name).body.size(), size_t(200'000));
        }
        QVERIFY(server.stop());
    }

    void sigtermDuringAnUploadExitsCleanly() {
        ServerProcess server({"--shutdown-grace", "2"});
        QVERIFY2(server.start(), qPrintable(server.output()));
        TestConnection upload(server.apiPort());
        const std::string boundary = "frontera";
        // Announces 1,000,000 bytes but sends only the start of the form and a small sample, so
        // the server keeps waiting for the rest.
        std::string head =
            "POST /upload HTTP/1.1\r\nHost: t\r\nContent-Type: "
            "multipart/form-data; boundary=" +
            boundary + "\r\nContent-Length: 1000000\r\n\r\n--" + boundary +
            "\r\ncontent-disposition: form-data; name=\"file\"; "
            "filename=\"a-medias.png\"\r\n\r\n" +
            samples::png();
        QVERIFY(upload.send(head));
        // Stopping before the temporary file exists would prove nothing about its removal, so the
        // test waits until it appears.
        QTRY_COMPARE_WITH_TIMEOUT(temporaryFiles(server.dataDir()).size(), 1, 5000);
        // The upload never finishes: the server waits its grace, then stops anyway.
        QVERIFY(server.stop());
        QCOMPARE(server.exitCode(), 0);
        QVERIFY(temporaryFiles(server.dataDir()).isEmpty());
        // A partial upload must not appear under its final name either.
        QVERIFY(!QFile::exists(server.dataDir() + "/images/a-medias.png"));
    }

    void dataFolderIsTightened() {
        QTemporaryDir folder;
        const QString dataDir = folder.filePath("data");
        QVERIFY(QDir().mkpath(dataDir));
        // Set explicitly, because the mode that mkpath gives depends on the process's umask.
        QVERIFY(::chmod(dataDir.toUtf8().constData(), 0755) == 0);
        {
            QFile database(dataDir + "/delivery.sqlite3");
            QVERIFY(database.open(QIODevice::WriteOnly));  // an empty file is a new database
        }
        QVERIFY(::chmod((dataDir + "/delivery.sqlite3").toUtf8().constData(), 0644) == 0);

        ServerProcess server({}, dataDir);
        QVERIFY2(server.start(), qPrintable(server.output()));
        // Registering makes the server write, so any companion files SQLite keeps beside the
        // database get their chance to appear.
        QVERIFY(!registerAndLogIn(server.apiPort(), "modos@example.com").empty());
        QCOMPARE(modeOf(dataDir), 0700);
        // The pattern takes in the database and whatever companion files share its name at this
        // moment.
        for (const QString& file : QDir(dataDir).entryList({"delivery.sqlite3*"}, QDir::Files)) {
            QCOMPARE(modeOf(dataDir + "/" + file), 0600);
        }
        QVERIFY(server.output().contains("tightened"));
        QVERIFY(server.stop());
    }
};

QTEST_GUILESS_MAIN(DurabilityTest)
#include "test_durability.moc"
