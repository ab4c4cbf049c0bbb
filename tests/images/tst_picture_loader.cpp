// Pictures: decoding at display size with bounded memory, hostile files, the shared cache and
// the plain GET that fetches them.

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QTest>

#include "fake_http_server.h"
#include "providers/http/curl_http_client.h"
#include "test_pictures.h"
#include "test_support.h"
#include "utils/pictures/picture_decoder.h"
#include "utils/pictures/picture_loader.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;

namespace {

// Exercises picture decoding in two layers: the decoder alone on bytes in memory, then the loader
// on a temporary file and on a fake HTTP server. Size limits, damaged input and scaling are
// checked on the decoder; pixel ratio, caching, sharing of fetches, queueing and cancelling on the
// loader. Loader tests create the client before the loader, which takes it by reference, so the
// loader is destroyed first. The box below is the largest display size, 1000 wide and 150 high, in
// logical pixels; the expected sizes follow from it.
const QSize kBox(1000, 150);

// The type is image/png whatever the bytes are, so a test that sends a page or a run of letters
// still announces a picture, and the loader has to judge the content.
Reply picture(const QByteArray& bytes) {
    Reply r;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("image/png")));
    r.body = bytes;
    return r;
}

}  // namespace

class TestPictureLoader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected scale is the smallest of 1, 1000/width and 150/height. For 400x300 that is
    // 150/300 = 0.5, giving 200x150.
    void decodesEveryFormatAtDisplaySize_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("png taller than the box")
            << encodedPicture({400, 300}, "PNG") << QSize(200, 150);
        // Both sides fit the box, so the scale stays 1: pictures are never enlarged to fill it.
        QTest::newRow("small png at natural size")
            << encodedPicture({50, 40}, "PNG") << QSize(50, 40);
        QTest::newRow("large jpeg") << encodedPicture({4000, 3000}, "JPG") << QSize(200, 150);
        // Here the width decides: 1000/3000 turns a height of 100 into 33.3, kept as 33.
        QTest::newRow("wide png limited by the width")
            << encodedPicture({3000, 100}, "PNG") << QSize(1000, 33);
        QTest::newRow("bmp") << encodedPicture({300, 300}, "BMP") << QSize(150, 150);
        QTest::newRow("gif") << gifWithScreen({60, 30}) << QSize(60, 30);
        QTest::newRow("webp") << encodedPicture({600, 300}, "WEBP") << QSize(300, 150);
        // 150/600 = 0.25 gives a width of 37.5, and 37 is expected: the fraction is cut off, not
        // rounded up.
        QTest::newRow("tiff") << encodedPicture({150, 600}, "TIFF") << QSize(37, 150);
    }
    void decodesEveryFormatAtDisplaySize() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, shown);
        // An empty array means the encoder produced nothing, so the row fails with that reason
        // instead of a puzzling size mismatch.
        QVERIFY2(!bytes.isEmpty(), "no encoder for this format: image format plugins missing");
        const QImage image = pictures::PictureDecoder::decode(bytes, kBox);
        QCOMPARE(image.size(), shown);
    }

    // A dense screen gets the extra pixels of a large picture; a small one keeps its size.
    void picturesKeepTheirNaturalSizeOnDenseScreens_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("logical");
        QTest::addColumn<QSize>("pixels");
        const QByteArray small = encodedPicture({100, 80}, "PNG");
        QTest::newRow("small, ratio 1") << small << 1.0 << QSize(100, 80) << QSize(100, 80);
        // The picture has no spare pixels, so it keeps 100x80 in both measures. Marking it with
        // ratio 2 would shrink it to 50x40 on screen.
        QTest::newRow("small, ratio 2") << small << 2.0 << QSize(100, 80) << QSize(100, 80);
        QTest::newRow("small, ratio 1.5") << small << 1.5 << QSize(100, 80) << QSize(100, 80);
        // At ratio 2 the box is 2000x300 device pixels, so 300x300 fits unscaled and shows as
        // 150x150 logical.
        QTest::newRow("taller than the box, ratio 2")
            << encodedPicture({300, 300}, "PNG") << 2.0 << QSize(150, 150) << QSize(300, 300);
        // The limit is again 300 device pixels in height: 300/3000 = 0.1 gives 400x300 pixels,
        // shown as 200x150.
        QTest::newRow("large jpeg, ratio 2")
            << encodedPicture({4000, 3000}, "JPG") << 2.0 << QSize(200, 150) << QSize(400, 300);
    }
    void picturesKeepTheirNaturalSizeOnDenseScreens() {
        QFETCH(QByteArray, bytes);
        QFETCH(qreal, ratio);
        QFETCH(QSize, logical);
        QFETCH(QSize, pixels);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(bytes);
        // Closing flushes the bytes so that the loader reads the whole picture. The file stays on
        // disk until the QTemporaryFile object is destroyed, after the load has been awaited.
        file.close();
        http::CurlHttpClient http;
        pictures::PictureLoader loader(http);
        const QImage image = await(loader.loadFile(file.fileName(), kBox, ratio));
        QCOMPARE(image.size(), pixels);
        // This size is the pixel size divided by the image's own pixel ratio, so it also checks
        // the ratio the loader set.
        QCOMPARE(image.deviceIndependentSize().toSize(), logical);
    }

    // What a file declares is judged before anything is decoded. Only the JPEG decoder
    // decodes at a fraction of the size; the WebP decoder allocates the whole frame itself.
    void declaredSizesAreJudgedByHowTheFormatDecodes_data() {
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("accepted");
        // 192 million pixels pass for a JPEG, while the 25 million of the PNG row below are
        // refused: the limit depends on the format as well as on the size.
        QTest::newRow("jpeg 16000x12000") << QSize(16000, 12000) << QByteArray("jpeg") << true;
        QTest::newRow("jpeg beyond the pixel cap")
            << QSize(30000, 30000) << QByteArray("jpeg") << false;
        // About 268 million pixels are refused for WebP, against 16 million accepted in the next
        // row, so its limit lies between the two.
        QTest::newRow("webp 16383x16383") << QSize(16383, 16383) << QByteArray("webp") << false;
        QTest::newRow("webp 4000x4000") << QSize(4000, 4000) << QByteArray("webp") << true;
        QTest::newRow("png 5000x5000") << QSize(5000, 5000) << QByteArray("png") << false;
        // A default QSize is invalid, which stands for a header that gave no size. It passes this
        // check, so the later decoding steps have to bound such a picture.
        QTest::newRow("size unknown") << QSize() << QByteArray("gif") << true;
    }
    void declaredSizesAreJudgedByHowTheFormatDecodes() {
        QFETCH(QSize, declared);
        QFETCH(QByteArray, format);
        QFETCH(bool, accepted);
        QCOMPARE(pictures::PictureDecoder::withinLimits(declared, format), accepted);
    }

    void hostilePicturesYieldNothingQuickly_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("png claiming 5000x5000 (beyond the decode limit)")
            << pngClaiming({5000, 5000});
        QTest::newRow("png claiming 100000x100000") << pngClaiming({100000, 100000});
        QTest::newRow("jpeg claiming 65000x65000") << jpegClaiming({65000, 65000});
        QTest::newRow("gif screen of 65535x65535") << gifWithScreen({65535, 65535});
        QTest::newRow("not a picture") << QByteArray("<html>404</html>");
        QTest::newRow("nothing") << QByteArray();
    }
    void hostilePicturesYieldNothingQuickly() {
        QFETCH(QByteArray, bytes);
        QElapsedTimer clock;
        clock.start();
        const QImage image = pictures::PictureDecoder::decode(bytes, kBox);
        // The time is taken before the image is examined. Working through the claimed frames would
        // be slow, so the bound shows that decoding gave up early.
        QVERIFY(clock.elapsed() < 2000);
        // A decoder may still draw a small picture from a bogus header; never a large one.
        QVERIFY(image.isNull() ||
                (image.width() <= kBox.width() && image.height() <= kBox.height()));
        // Rows other than the GIF must give no image at all, including the page and the empty
        // input.
        if (!bytes.startsWith("GIF")) QVERIFY(image.isNull());
    }

    // The intact picture would scale by 150/1200 = 0.125 to 200x150. A cut one may give that size,
    // with part of it undrawn, or nothing; a smaller or larger image fails.
    void truncatedPicturesNeverExceedTheBox_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray jpeg = encodedPicture({1600, 1200}, "JPG");
        const QByteArray png = encodedPicture({1600, 1200}, "PNG");
        QTest::newRow("jpeg cut in half") << jpeg.left(jpeg.size() / 2);
        QTest::newRow("jpeg cut after its header") << jpeg.left(700);
        QTest::newRow("png cut in half") << png.left(png.size() / 2);
    }
    void truncatedPicturesNeverExceedTheBox() {
        QFETCH(QByteArray, bytes);
        const QImage image = pictures::PictureDecoder::decode(bytes, kBox);
        QVERIFY(image.isNull() || image.size() == QSize(200, 150));
    }

    void fetchIsAPlainGetOfTheUrl() {
        FakeHttpServer server;
        http::CurlHttpClient http;
        pictures::PictureLoader loader(http);
        server.enqueue(picture(encodedPicture({300, 300}, "PNG")));
        // The path is given unescaped: the space must go out as %20 and ñ as its two UTF-8 bytes,
        // %C3%B1.
        const QImage image = await(loader.load(server.baseUrl() + "/mi foto ñ.png", kBox, 2.0));
        QCOMPARE(image.size(), QSize(300, 300));  // 150 logical at a pixel ratio of 2
        QCOMPARE(image.devicePixelRatio(), 2.0);
        // Nothing follows the Host line, so adding a header to picture fetches breaks this
        // comparison.
        QCOMPARE(server.requests().at(0).raw,
                 "GET /mi%20foto%20%C3%B1.png HTTP/1.1\r\n"
                 "Host: 127.0.0.1:" +
                     QByteArray::number(server.port()) + "\r\n\r\n");
        // The only load has already finished, so this call has to cope with nothing under way.
        loader.abortAll();
    }

    void failedFetchYieldsANullPicture_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body is a valid picture, so the 404 alone has to make the load fail.
        QTest::newRow("404 with a picture body") << 404 << encodedPicture({10, 10}, "PNG");
        QTest::newRow("200 with a page") << 200 << QByteArray("<html></html>");
        // One byte over the limit, the smallest body that exceeds it.
        QTest::newRow("larger than the fetch limit")
            << 200 << QByteArray(int(pictures::PictureLoader::kMaxPictureBytes) + 1, 'x');
    }
    void failedFetchYieldsANullPicture() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FakeHttpServer server;
        http::CurlHttpClient http;
        pictures::PictureLoader loader(http);
        Reply reply = picture(body);
        reply.status = status;
        server.enqueue(reply);
        TraceRecorder trace;
        QVERIFY(await(loader.load(server.baseUrl() + "/x.png", kBox, 1.0)).isNull());
        // A failed load returns a null image instead of throwing, and leaves exactly one
        // development log line and nothing on standard output.
        QCOMPARE(trace.devLogLines.size(), 1);
        QVERIFY(trace.stdoutLines.isEmpty());
        // A failure is not cached: asking again fetches again.
        server.enqueue(picture(encodedPicture({10, 10}, "PNG")));
        QVERIFY(!await(loader.load(server.baseUrl() + "/x.png", kBox, 1.0)).isNull());
        QCOMPARE(server.requests().size(), 2);
    }

    void onePictureIsFetchedOnceForEveryone() {
        FakeHttpServer server;
        http::CurlHttpClient http;
        pictures::PictureLoader loader(http);
        // The handler answers any number of requests, so a needless second fetch would succeed and
        // be caught by the request count at the end.
        server.setHandler([](const FakeHttpServer::Request&) {
            return picture(encodedPicture({40, 40}, "PNG"));
        });
        const std::string url = server.baseUrl() + "/a.png";
        auto first = loader.load(url, kBox, 1.0);
        auto second = loader.load(url, kBox, 1.0);  // while the first is on its way
        QCOMPARE(await(std::move(first)).size(), QSize(40, 40));
        QCOMPARE(await(std::move(second)).size(), QSize(40, 40));
        QVERIFY(loader.cached(url, kBox, 1.0));
        // The third call comes after both loads are done, so it tests the cache, where the second
        // tested joining a fetch under way.
        QCOMPARE(await(loader.load(url, kBox, 1.0)).size(), QSize(40, 40));
        QCOMPARE(server.requests().size(), 1);
    }

    void cacheStaysWithinItsBound() {
        FakeHttpServer server;
        http::CurlHttpClient http;
        // At four bytes a pixel one picture takes 40,000 bytes, so the bound is 120,000. Five
        // pictures need 200,000, and two have to be dropped.
        const qint64 bound = 3 * 100 * 100 * 4;  // three 100x100 pictures
        pictures::PictureLoader loader(http, bound);
        server.setHandler([](const FakeHttpServer::Request&) {
            return picture(encodedPicture({100, 100}, "PNG"));
        });
        for (int i = 0; i < 5; ++i) {
            // Awaiting each load before the next fixes the order in which pictures enter the
            // cache, so 0 is the oldest and 4 the newest when eviction is checked.
            await(loader.load(server.baseUrl() + "/" + std::to_string(i) + ".png", kBox, 1.0));
        }
        QVERIFY(loader.cache().usedBytes() <= bound);
        QCOMPARE(loader.cache().count(), 3);
        QVERIFY(loader.cached(server.baseUrl() + "/4.png", kBox, 1.0));
        QVERIFY(!loader.cached(server.baseUrl() + "/0.png", kBox, 1.0));
    }

    void fewFetchesRunAtOnce() {
        FakeHttpServer server;  // holds every request until answered
        http::CurlHttpClient http;
        pictures::PictureLoader loader(http);
        // The tasks are kept so that each can be awaited later, including those still waiting for
        // a turn.
        std::vector<QCoro::Task<QImage>> loads;
        for (int i = 0; i < 20; ++i) {
            loads.push_back(
                loader.load(server.baseUrl() + "/" + std::to_string(i) + ".png", kBox, 1.0));
        }
        // Six at a time: the others wait their turn, in the order they were asked for.
        QCOMPARE(loader.fetchesStarted(), 6);
        QVERIFY(server.waitForRequests(6));
        QCOMPARE(server.requests().at(0).target, QByteArray("/0.png"));
        server.respond(0, picture(encodedPicture({10, 10}, "PNG")));
        QVERIFY(server.waitForRequests(7));  // one finished, the next one starts
        QCOMPARE(loader.fetchesStarted(), 7);
        QCOMPARE(server.requests().at(6).target, QByteArray("/6.png"));
        QCOMPARE(await(std::move(loads[0])).size(), QSize(10, 10));
        // This task was moved from and awaited, so it is removed before the loop below awaits the
        // rest.
        loads.erase(loads.begin());
        // Nineteen loads remain: 1 to 6 are being fetched and 7 to 19 are queued. Both kinds must
        // end with OperationCancelled, or awaiting a queued one would hang.
        loader.abortAll();
        for (auto& load : loads)
            QVERIFY_THROWS_EXCEPTION(errors::OperationCancelled, await(std::move(load)));
    }
};

QTEST_MAIN(TestPictureLoader)
#include "tst_picture_loader.moc"
