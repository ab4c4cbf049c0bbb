// "/upload", "/getimages" (list and delete) and the image file server.
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <thread>
#include <vector>

#include "storage/postgres/pg_connection.h"
#include "support/http_client.h"
#include "support/image_samples.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// Passed to the shared server on its command line; the tests upload exactly this many bytes, and
// one more, to pin down both sides of the limit.
constexpr int kMaxImageBytes = 300'000;

QByteArray bytes(const std::string& s) { return QByteArray(s.data(), static_cast<int>(s.size())); }

// Pads the PNG sample at its end, so the signature at the start still passes the content check. A
// size below the sample's own would cut it instead. Different fills give contents of equal length
// that can be told apart.
std::string pngOfSize(size_t size, char fill) {
    std::string content = samples::png();
    content.resize(size, fill);
    return content;
}

}  // namespace

// Runs a real server process and talks to it over HTTP, on one port for the API and another for
// the images. The tests share that server and its stored images, so those that expect an unchanged
// list compare it with one taken just before. Tests that use up a limit or need other options
// start a server of their own. Images may be kept in a folder or in a database, and checks that
// look behind the HTTP interface branch on imagesInFolder().
class ImagesApiTest : public QObject {
    Q_OBJECT

    ServerProcess server_{{"--max-image-bytes", QString::number(kMaxImageBytes)}};

    int api() const { return server_.apiPort(); }
    int images() const { return server_.imagePort(); }
    // Meaningful only when imagesInFolder() holds; the callers ask that first.
    QDir imageDir() const { return QDir(server_.dataDir() + "/images"); }

    Json listed() { return httpGet(api(), "/getimages").json["images"]; }
    // Takes one copy of the list, so both iterators belong to the same array; calling listed()
    // twice would give iterators into two different replies.
    bool isListed(const std::string& name) {
        const Json names = listed();
        return std::find(names.begin(), names.end(), Json(name)) != names.end();
    }

    // Deletion uses the same GET path as the list; the "foto" header, holding JSON with the name,
    // is what makes the difference. The header is passed on as given so that tests can send
    // malformed ones.
    Reply deleteImage(const std::string& fotoHeader) {
        return httpGet(api(), "/getimages",
                       {{"content-Type", "application/json"}, {"foto", fotoHeader}});
    }

    // Only complete images, never a temporary or stray file, are in the folder; in a database,
    // no upload is left unfinished.
    void verifyNoLeftovers() {
        // With a database there is no folder to inspect, so the rows are counted instead and the
        // function ends there.
        if (!server_.imagesInFolder()) {
            delivery::postgres::PgConnection database(server_.databaseConninfo());
            QCOMPARE(
                database.exec("SELECT count(*) FROM image_files WHERE NOT complete").integer(0, 0),
                0);
            return;
        }
        // entryList leaves out dot names unless QDir::Hidden is given, and those are the ones
        // looked for here.
        for (const QString& name : imageDir().entryList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(!name.startsWith('.'), qPrintable(name));
        }
        // Where "../evil.png" from the refusal table would land if the name were joined to the
        // image folder.
        QVERIFY(!QFile::exists(server_.dataDir() + "/evil.png"));
    }

private slots:
    // When this check fails, Qt Test runs none of the test functions, so they can rely on the
    // ports being open.
    void initTestCase() { QVERIFY2(server_.start(), qPrintable(server_.output())); }
    void cleanupTestCase() { QVERIFY(server_.stop()); }

    void uploadedImagesAreServedUnchanged_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("jpg") << "foto.jpg" << bytes(samples::jpeg()) << "image/jpeg";
        QTest::newRow("JPEG") << "FOTO2.JPEG" << bytes(samples::jpeg()) << "image/jpeg";
        QTest::newRow("png") << "plano.png" << bytes(samples::png()) << "image/png";
        QTest::newRow("apng") << "anim.apng" << bytes(samples::png()) << "image/apng";
        QTest::newRow("gif") << "gato.gif" << bytes(samples::gif()) << "image/gif";
        QTest::newRow("bmp") << "mapa.bmp" << bytes(samples::bmp()) << "image/bmp";
        QTest::newRow("webp") << "web.webp" << bytes(samples::webp()) << "image/webp";
        QTest::newRow("tiff") << "scan.tiff" << bytes(samples::tiff()) << "image/tiff";
        QTest::newRow("spaces and accents")
            << "Vacaciones en Cádiz.png" << bytes(samples::png()) << "image/png";
    }

    void uploadedImagesAreServedUnchanged() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, contentType);

        const Reply upload = uploadImage(api(), name.toStdString(), content.toStdString());
        QCOMPARE(upload.status, 200);
        QVERIFY(upload.isSuccess());
        QVERIFY(isListed(name.toStdString()));

        // The upload sends the name as it is, while a URL needs it encoded: the space becomes %20
        // and "á" becomes %C3%A1. Both must lead to the same image.
        const QByteArray path = "/" + QUrl::toPercentEncoding(name);
        const Reply served = httpGet(images(), path.toStdString());
        QCOMPARE(served.status, 200);
        QCOMPARE(QString::fromStdString(served.contentType), contentType);
        // Compared as bytes with their length, so a body cut at a zero byte or altered on the way
        // would show.
        QCOMPARE(bytes(served.body), content);
    }

    // The status tells which rule refused the upload: 400 for the name, 415 for content that does
    // not fit an accepted name, 413 for the size. In each row just one of the three is broken, so
    // the expected status does not depend on the order of the checks.
    void uploadRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("status");
        const QByteArray png = bytes(samples::png());
        QTest::newRow("text named png") << "nota.png" << QByteArray("hola, no soy imagen") << 415;
        QTest::newRow("png named jpg") << "falsa.jpg" << png << 415;
        QTest::newRow("empty file") << "vacia.png" << QByteArray() << 415;
        QTest::newRow("no extension") << "imagen" << png << 400;
        QTest::newRow("svg") << "dibujo.svg" << QByteArray("<svg/>") << 400;
        QTest::newRow("parent folder") << "../evil.png" << png << 400;
        QTest::newRow("parent folder, backslash") << "..\\evil.png" << png << 400;
        QTest::newRow("absolute path") << "/tmp/evil.png" << png << 400;
        QTest::newRow("Windows path") << "C:\\Users\\ana\\evil.png" << png << 400;
        // Decoded, this would be "../evil.png"; the name is refused as written, not decoded and
        // then judged.
        QTest::newRow("encoded parent") << "%2e%2e%2fevil.png" << png << 400;
        QTest::newRow("percent escape") << "100%41.png" << png << 400;
        QTest::newRow("hidden file") << ".evil.png" << png << 400;
        // 300,001 bytes with a valid name and signature, so nothing but the size can be the
        // reason.
        QTest::newRow("one byte too big")
            << "grande.png" << bytes(pngOfSize(kMaxImageBytes + 1, 'x')) << 413;
        QTest::newRow("far too big") << "enorme.png" << bytes(pngOfSize(2'000'000, 'x')) << 413;
    }

    void uploadRefusals() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, status);

        // Taken before the attempt, because earlier tests have already left images in the list.
        const Json before = listed();
        const Reply reply = uploadImage(api(), name.toStdString(), content.toStdString());
        QCOMPARE(reply.status, status);
        QVERIFY(reply.isError());
        QCOMPARE_JSON(listed(), before);
        verifyNoLeftovers();
    }

    // One address may start 120 uploads an hour (the default), refilled evenly; beyond, 429
    // with the wait, and nothing of the body is stored.
    void uploadsPerAddressAreLimited() {
        // A separate server, since the budget used up here would leave later uploads from the same
        // address to the shared one with 429.
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.output()));
        std::vector<int> statuses;
        for (int i = 0; i < 600; ++i) {
            // The same name every time: replacing an image costs an upload just as adding one
            // does.
            const Reply reply = uploadImage(server.apiPort(), "otra.png", samples::png());
            statuses.push_back(reply.status);
            if (reply.status == 429) {
                QVERIFY(reply.isError());
                // The wait must be a number of seconds above zero; std::stoi throws if the header
                // is missing or is not a number.
                QVERIFY(std::stoi(reply.header("retry-after")) > 0);
            }
        }
        // The budget starts full, so the first 120 must pass without a gap, however quickly they
        // come.
        QVERIFY(std::all_of(statuses.begin(), statuses.begin() + 120,
                            [](int status) { return status == 200; }));
        // At one upload every 30 s, a slow run may earn one or two more on the way.
        QVERIFY(std::count(statuses.begin(), statuses.end(), 429) >= 600 - 120 - 2);
        // The two counts add up to 600 only if no upload ended in any other status, such as a
        // server error.
        QCOMPARE(std::count(statuses.begin(), statuses.end(), 200) +
                     std::count(statuses.begin(), statuses.end(), 429),
                 qsizetype(600));
        // Another address is not held back.
        QCOMPARE(uploadImage(server.apiPort(), "otra.png", samples::png(), "127.0.0.2").status,
                 200);
        QVERIFY(server.stop());
    }

    // 200 uploads of one name keep at most the last replaced version (for a download under way),
    // and not even that once its time is up; a folder replaces in place.
    void replacedVersionsAreBounded() {
        // The 0 lifts the hourly limit, as the 200 uploads below exceed the default of 120 and
        // must all succeed. One second of keeping makes the clean-up short enough to wait for.
        ServerProcess server({"--uploads-per-hour", "0", "--replaced-image-seconds", "1"});
        QVERIFY2(server.start(), qPrintable(server.output()));
        for (int i = 0; i < 200; ++i) {
            // Each version has its own size, from 2000 to 2199 bytes, so the sum of the sizes kept
            // shows how many versions remain.
            QCOMPARE(uploadImage(server.apiPort(), "una.png", pngOfSize(2000 + i, 'r')).status,
                     200);
        }
        // Hidden entries are listed too, so a temporary file left by any of the 200 replacements
        // would break the equality.
        if (server.imagesInFolder()) {
            QCOMPARE(QDir(server.dataDir() + "/images").entryList(QDir::Files | QDir::Hidden),
                     QStringList{"una.png"});
        } else {
            delivery::postgres::PgConnection database(server.databaseConninfo());
            // Adds up the files that no image refers to any more. The sum over no rows is NULL in
            // SQL, and coalesce turns it into the 0 awaited below.
            const auto replacedBytes = [&] {
                return database
                    .exec(
                        "SELECT coalesce(sum(size), 0) FROM image_files f WHERE NOT EXISTS "
                        "(SELECT 1 FROM images i WHERE i.file_id = f.id)")
                    .integer(0, 0);
            };
            // The last version replaced is number 198, with 2198 bytes; the sample's size on top
            // is slack.
            QVERIFY(replacedBytes() <= std::int64_t(samples::png().size() + 2000 + 198));
            // Polls for up to 10 seconds, because the removal happens in the server some time
            // after the kept second has passed.
            QTRY_COMPARE_WITH_TIMEOUT(replacedBytes(), std::int64_t(0), 10000);
        }
        QVERIFY(server.stop());
    }

    // The limit is inclusive: exactly 300,000 bytes pass, while the refusal table shows that
    // 300,001 do not.
    void uploadAtTheSizeLimitIsAccepted() {
        QCOMPARE(uploadImage(api(), "justa.png", pngOfSize(kMaxImageBytes, 'y')).status, 200);
    }

    void uploadNeedsOneFilePart() {
        // A JSON body that merely names a file is no upload.
        QCOMPARE(httpPost(api(), "/upload", R"({"file":"x.png"})").status, 400);
        const std::string boundary = "b0undary";
        // A well-formed multipart body whose only part is a plain field, so the refusal is for the
        // missing file and not for broken syntax. In the body the boundary carries two leading
        // dashes, and two more at the end to close; the header names it bare.
        const std::string otherField = "--" + boundary +
                                       "\r\ncontent-disposition: form-data; name=\"otro\"\r\n\r\n"
                                       "valor\r\n--" +
                                       boundary + "--\r\n";
        QCOMPARE(
            httpPost(api(), "/upload", otherField, {}, "multipart/form-data; boundary=" + boundary)
                .status,
            400);
    }

    void concurrentUploadsOfOneNameLeaveOneCompleteFile() {
        // Six contents of equal length, each with its own fill letter, so a file mixed from two
        // uploads would equal none of them.
        std::vector<std::string> contents;
        for (char fill = 'a'; fill < 'a' + 6; ++fill) contents.push_back(pngOfSize(250'000, fill));
        std::vector<std::thread> uploads;
        // Sized before the threads start: each writes just its own element, so no lock is needed
        // and the vector never moves.
        std::vector<int> statuses(contents.size());
        for (size_t i = 0; i < contents.size(); ++i) {
            // The index is captured by value because the loop goes on changing it while the
            // threads run.
            uploads.emplace_back(
                [&, i] { statuses[i] = uploadImage(api(), "carrera.png", contents[i]).status; });
        }
        // All threads are joined before the first check, because a failed QCOMPARE returns at once
        // and destroying a thread that is still joinable ends the program.
        for (auto& upload : uploads) upload.join();
        for (int status : statuses) QCOMPARE(status, 200);

        const std::string stored = httpGet(images(), "/carrera.png").body;
        // Any of the six may win, as the order of arrival is open; what matters is that the winner
        // is whole.
        QVERIFY(std::find(contents.begin(), contents.end(), stored) != contents.end());
        verifyNoLeftovers();
    }

    void listIsSortedAndHidesOtherFiles() {
        // Uploaded in reverse order, so a list in order of arrival would not pass as sorted.
        QVERIFY(uploadImage(api(), "b.png", samples::png()).isSuccess());
        QVERIFY(uploadImage(api(), "a.png", samples::png()).isSuccess());
        if (server_.imagesInFolder()) {
            // A link with an accepted image name that leads out of the folder: the name alone
            // would let it through, so the kind of file has to be checked too.
            QVERIFY(QFile::link(server_.dataDir() + "/delivery.sqlite3",
                                imageDir().filePath("enlace.png")));
            // Opening for writing creates the file. It stays in the folder, and deleteRefusals
            // later expects to find it there.
            QFile notes(imageDir().filePath("notas.txt"));
            QVERIFY(notes.open(QIODevice::WriteOnly));
        }

        const Json names = listed();
        QVERIFY(std::is_sorted(names.begin(), names.end()));
        QVERIFY(isListed("a.png") && isListed("b.png"));
        QVERIFY(!isListed("enlace.png"));
        QVERIFY(!isListed("notas.txt"));
        QCOMPARE(httpGet(images(), "/enlace.png").status, 404);  // links are never followed
    }

    void deleteRemovesThatImageOnly() {
        QVERIFY(uploadImage(api(), "borrar.png", samples::png()).isSuccess());
        QVERIFY(uploadImage(api(), "quedar.png", samples::png()).isSuccess());

        const Reply reply = deleteImage(R"({"name":"borrar.png"})");
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.isSuccess());
        // The reply to a deletion already carries the new list, which must equal what a separate
        // request returns.
        QCOMPARE_JSON(reply.json["images"], listed());
        QVERIFY(!isListed("borrar.png"));
        QVERIFY(isListed("quedar.png"));
        // The list and the file server answer on different ports, so the removal is checked on
        // both.
        QCOMPARE(httpGet(images(), "/borrar.png").status, 404);

        // Already gone: the folder is as asked, so the answer is the list again.
        QCOMPARE_JSON(deleteImage(R"({"name":"borrar.png"})").json["images"], listed());
    }

    void deleteRefusals_data() {
        QTest::addColumn<QByteArray>("foto");
        QTest::newRow("parent folder") << QByteArray(R"({"name":"../delivery.sqlite3"})");
        // This path leads back to an image that exists, yet it is refused: a name may not contain
        // folders, wherever they end.
        QTest::newRow("parent of an image") << QByteArray(R"({"name":"../images/a.png"})");
        QTest::newRow("dot dot") << QByteArray(R"({"name":".."})");
        QTest::newRow("absolute") << QByteArray(R"({"name":"/etc/passwd"})");
        // The raw string keeps both backslashes and JSON reads them as one, so the name received
        // is "..\a.png".
        QTest::newRow("backslash") << QByteArray(R"({"name":"..\\a.png"})");
        // With a folder this file does exist; it is refused because its name is not that of an
        // image.
        QTest::newRow("not an image name") << QByteArray(R"({"name":"notas.txt"})");
        // Valid JSON with an unknown key: the name counts as missing, not as empty or as a request
        // for the list.
        QTest::newRow("no name") << QByteArray(R"({"nombre":"a.png"})");
        QTest::newRow("not JSON") << QByteArray("a.png");
    }

    void deleteRefusals() {
        QFETCH(QByteArray, foto);
        const Json before = listed();
        const Reply reply = deleteImage(foto.toStdString());
        QCOMPARE(reply.status, 400);
        QVERIFY(reply.isError());
        QCOMPARE_JSON(listed(), before);
        if (server_.imagesInFolder()) {
            // An unchanged list would not show the loss of these two files, since neither is ever
            // listed, so they are looked for on disk. The second comes from
            // listIsSortedAndHidesOtherFiles, which has to run first; Qt Test runs the slots in
            // the order of declaration.
            QVERIFY(QFile::exists(server_.dataDir() + "/delivery.sqlite3"));
            QVERIFY(imageDir().exists("notas.txt"));
        }
    }

    // "%" in names is kept as written everywhere: upload, list, file server (plain or encoded)
    // and deletion. A "%" followed by two hex digits would be read as an escape in a URL.
    void percentInImageNames() {
        // Accepted because "%of" is no escape: "o" is not a hex digit.
        QVERIFY(uploadImage(api(), "50%off.png", samples::png()).isSuccess());
        // A decoy: "50%41off.png" would decode to exactly this name, as 41 is the hex code of "A".
        QVERIFY(uploadImage(api(), "50Aoff.png", samples::png()).isSuccess());
        QVERIFY(isListed("50%off.png"));
        QCOMPARE(bytes(httpGet(images(), "/50%off.png").body), bytes(samples::png()));
        // %25 is the escape for "%" itself, so decoding once gives the stored name.
        QCOMPARE(bytes(httpGet(images(), "/50%25off.png").body), bytes(samples::png()));
        QCOMPARE(uploadImage(api(), "100%41.png", samples::png()).status, 400);

        QVERIFY(deleteImage(R"({"name":"50%off.png"})").isSuccess());
        QVERIFY(!isListed("50%off.png"));
        QVERIFY(isListed("50Aoff.png"));
        // Had the name been decoded, this would have deleted the decoy; the next check makes sure
        // that it is still there.
        QCOMPARE(deleteImage(R"({"name":"50%41off.png"})").status, 400);
        QVERIFY(isListed("50Aoff.png"));
    }

    // Expected values for a file of 108 bytes, whose last position is 107. Both ends of a range
    // are inclusive, so 50-59 is ten bytes. The values "<etag>" and "<last-modified>" are filled
    // in by the test from a real reply, as they are not known beforehand.
    void rangesAndConditionalRequests_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentRange");
        QTest::addColumn<int>("first");  // of the bytes sent; -1: none
        QTest::addColumn<int>("length");
        QTest::newRow("first ten bytes") << "GET"
                                         << "Range"
                                         << "bytes=0-9" << 206 << "bytes 0-9/108" << 0 << 10;
        QTest::newRow("middle") << "GET"
                                << "Range"
                                << "bytes=50-59" << 206 << "bytes 50-59/108" << 50 << 10;
        QTest::newRow("open end") << "GET"
                                  << "Range"
                                  << "bytes=100-" << 206 << "bytes 100-107/108" << 100 << 8;
        // A range without a start counts from the end: the last 8 of 108 bytes begin at 100.
        QTest::newRow("last bytes") << "GET"
                                    << "Range"
                                    << "bytes=-8" << 206 << "bytes 100-107/108" << 100 << 8;
        // An end beyond the file is cut to 107, leaving 8 bytes, and the reply is still a 206.
        QTest::newRow("end past the file")
            << "GET"
            << "Range"
            << "bytes=100-2000" << 206 << "bytes 100-107/108" << 100 << 8;
        // No byte lies at 1000, so there is nothing to send; the header then gives just the full
        // size, for the client to correct itself.
        QTest::newRow("start past the file")
            << "GET"
            << "Range"
            << "bytes=1000-2000" << 416 << "bytes */108" << -1 << 0;
        // 500 overlapping ranges in one header. They are ignored and the file is sent once, rather
        // than once for each range.
        QTest::newRow("several ranges")
            << "GET"
            << "Range" << QString("bytes=0-4194311").append(QString(",0-4194311").repeated(499))
            << 200 << "" << 0 << 108;
        // An unknown unit makes the header void, so the whole file comes with 200 and not an
        // error.
        QTest::newRow("not bytes") << "GET"
                                   << "Range"
                                   << "items=0-9" << 200 << "" << 0 << 108;
        QTest::newRow("HEAD with range") << "HEAD"
                                         << "Range"
                                         << "bytes=0-9" << 206 << "bytes 0-9/108" << -1 << 0;
        QTest::newRow("HEAD") << "HEAD"
                              << ""
                              << "" << 200 << "" << -1 << 0;
        QTest::newRow("matching tag") << "GET"
                                      << "If-None-Match"
                                      << "<etag>" << 304 << "" << -1 << 0;
        QTest::newRow("other tag") << "GET"
                                   << "If-None-Match"
                                   << "\"otro\"" << 200 << "" << 0 << 108;
        QTest::newRow("not modified since") << "GET"
                                            << "If-Modified-Since"
                                            << "<last-modified>" << 304 << "" << -1 << 0;
        // The date lies before any upload, so the image counts as changed and is sent in full.
        QTest::newRow("modified since") << "GET"
                                        << "If-Modified-Since"
                                        << "Thu, 01 Jan 1970 00:00:00 GMT" << 200 << "" << 0 << 108;
    }

    void rangesAndConditionalRequests() {
        QFETCH(QString, method);
        QFETCH(QString, header);
        QFETCH(QString, value);
        QFETCH(int, status);
        QFETCH(QString, contentRange);
        QFETCH(int, first);
        QFETCH(int, length);
        std::string content;
        // The first 8 bytes come from the sample so that the upload is accepted as PNG. The rest
        // are letters that depend on the position, so a slice from a wrong offset shows: byte 50
        // is "y" (50 % 26 = 24) and byte 100 is "w" (100 % 26 = 22).
        for (int i = 0; i < 108; ++i)
            content += static_cast<char>(i < 8 ? samples::png()[i] : 'a' + i % 26);
        // Uploaded again for every row, so the tag and the date have to be read from the reply
        // after it, not kept between rows.
        QVERIFY(uploadImage(api(), "rango.png", content).isSuccess());
        const Reply plain = httpGet(images(), "/rango.png");
        QCOMPARE(QString::fromStdString(plain.header("accept-ranges")), QString("bytes"));
        // Changes nothing in rows without the marker, so it needs no condition.
        value.replace("<etag>", QString::fromStdString(plain.header("etag")));
        value.replace("<last-modified>", QString::fromStdString(plain.header("last-modified")));

        Headers headers;
        // The bare HEAD row has an empty header name and must send no header at all.
        if (!header.isEmpty()) headers.emplace(header.toStdString(), value.toStdString());
        const Reply reply = httpRequest(images(), method.toStdString(), "/rango.png", headers, {});
        QCOMPARE(reply.status, status);
        // An absent header reads as empty text, so rows expecting "" also prove that no range was
        // announced.
        QCOMPARE(QString::fromStdString(reply.header("content-range")), contentRange);
        if (first >= 0) {
            QCOMPARE(bytes(reply.body), bytes(content.substr(first, length)));
        } else {
            // A 304 or a HEAD reply has no body, but a 416 may carry an error text.
            QVERIFY(reply.body.empty() || status == 416);
        }
        // HEAD announces the length that the same GET would send: 10 for the range, 108 for the
        // whole file.
        if (method == "HEAD") {
            QCOMPARE(QString::fromStdString(reply.header("content-length")),
                     QString::number(status == 206 ? 10 : 108));
        }
    }

    // The largest image the server takes must come back complete, not just its first block.
    void largeImagesStreamWhole() {
        const std::string content = pngOfSize(kMaxImageBytes, 'z');
        QVERIFY(uploadImage(api(), "grande-entera.png", content).isSuccess());
        QCOMPARE(httpGet(images(), "/grande-entera.png").body, content);
    }

    // The attempts to leave the folder are written plainly, encoded and with backslashes, because
    // each form could slip past a check made before or after decoding. A missing image stands
    // among them for comparison.
    void imageServerStaysInsideTheFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("folder listing") << "/";
        QTest::newRow("dot dot") << "/..";
        QTest::newRow("parent file") << "/../delivery.sqlite3";
        QTest::newRow("encoded dots") << "/%2e%2e/delivery.sqlite3";
        QTest::newRow("encoded dots and slash") << "/%2e%2e%2fdelivery.sqlite3";
        QTest::newRow("encoded backslash") << "/..%5cdelivery.sqlite3";
        QTest::newRow("backslash") << "/..\\delivery.sqlite3";
        QTest::newRow("absolute") << "//etc/passwd";
        QTest::newRow("encoded absolute") << "/%2fetc%2fpasswd";
        // Ends at an image that exists, but by way of the parent folder, so the path is refused
        // for its form.
        QTest::newRow("sub-path to an image") << "/../images/a.png";
        QTest::newRow("non-image file") << "/notas.txt";
        QTest::newRow("missing image") << "/no-existe.png";
        // Decoded, the name holds a NUL; read as a C string it would end at "a.png", which earlier
        // tests uploaded.
        QTest::newRow("NUL byte") << "/a.png%00.txt";
    }

    void imageServerStaysInsideTheFolder() {
        QFETCH(QString, path);
        // Paths outside the folder get the same status as a missing image, so the reply does not
        // reveal what exists there.
        QCOMPARE(httpGet(images(), path.toStdString()).status, 404);
    }
};

QTEST_GUILESS_MAIN(ImagesApiTest)
#include "test_images_api.moc"
