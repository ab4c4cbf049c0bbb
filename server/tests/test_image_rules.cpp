// Which upload names and contents the image folder accepts.
#include <QTest>

#include "images/image_names.h"
#include "images/image_types.h"
#include "support/image_samples.h"

// Checks the naming and content rules for images as plain function calls, with no server and no
// files. Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once
// per row, fetching the columns by their names. The first pair judges a name alone. The second
// takes the type from the name, then asks whether the content agrees with it, so a good name with
// foreign content is still told apart.
class ImageRulesTest : public QObject {
    Q_OBJECT

private slots:
    void plainImageNames_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("simple") << QByteArray("foto.jpg") << true;
        QTest::newRow("jpeg") << QByteArray("a.jpeg") << true;
        QTest::newRow("upper-case extension") << QByteArray("FOTO.PNG") << true;
        // The literal is split because a hex escape takes every hex digit that follows: unsplit,
        // the final "a" would be read as part of \xad.
        QTest::newRow("spaces and accents") << QByteArray(
                                                   "mi foto de Mar\xc3\xad"
                                                   "a.gif")
                                            << true;
        QTest::newRow("no extension") << QByteArray("foto") << false;
        QTest::newRow("other extension") << QByteArray("foto.svg") << false;
        // Only the last extension counts, so an image extension earlier in the name does not help.
        QTest::newRow("double extension ends badly") << QByteArray("foto.png.exe") << false;
        QTest::newRow("parent") << QByteArray("..") << false;
        QTest::newRow("parent path") << QByteArray("../foto.png") << false;
        QTest::newRow("sub-folder") << QByteArray("a/foto.png") << false;
        QTest::newRow("absolute") << QByteArray("/etc/foto.png") << false;
        QTest::newRow("backslash") << QByteArray("..\\foto.png") << false;
        QTest::newRow("Windows drive") << QByteArray("C:foto.png") << false;
        QTest::newRow("hidden") << QByteArray(".foto.png") << false;
        QTest::newRow("percent escape") << QByteArray("a%2e.png") << false;
        QTest::newRow("escaped quote") << QByteArray("a%22b.png") << false;
        QTest::newRow("fragment mark") << QByteArray("a#b.png") << false;
        QTest::newRow("line break") << QByteArray("a\nb.png") << false;
        // The length 7 is given because QByteArray would otherwise stop at the NUL and test just
        // "a", which is refused for having no extension.
        QTest::newRow("NUL") << QByteArray("a\0b.png", 7) << false;
        QTest::newRow("invalid UTF-8") << QByteArray("a\xff.png") << false;
        // 250 letters and 4 of extension make 254 bytes, so the limit lies below the 255 that
        // common Linux file systems allow.
        QTest::newRow("too long") << QByteArray(250, 'a') + ".png" << false;
    }

    void plainImageNames() {
        QFETCH(QByteArray, name);
        QFETCH(bool, accepted);
        // Pointer and size are passed together so that a NUL inside the name reaches the check.
        QCOMPARE(delivery::isPlainImageName(std::string_view(name.constData(), name.size())),
                 accepted);
    }

    void imageTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QString>("contentType");

        const auto bytes = [](const std::string& s) { return QByteArray(s.data(), s.size()); };
        QTest::newRow("jpg") << "a.jpg" << bytes(samples::jpeg()) << true << "image/jpeg";
        QTest::newRow("jpeg") << "a.jpeg" << bytes(samples::jpeg()) << true << "image/jpeg";
        QTest::newRow("png") << "a.png" << bytes(samples::png()) << true << "image/png";
        // The sample is the same as for png: the content does not tell the two apart, so the
        // content type follows the name.
        QTest::newRow("apng") << "a.apng" << bytes(samples::png()) << true << "image/apng";
        QTest::newRow("gif") << "a.gif" << bytes(samples::gif()) << true << "image/gif";
        QTest::newRow("bmp") << "a.bmp" << bytes(samples::bmp()) << true << "image/bmp";
        QTest::newRow("webp") << "a.webp" << bytes(samples::webp()) << true << "image/webp";
        QTest::newRow("tif") << "a.tif" << bytes(samples::tiff()) << true << "image/tiff";
        // Big-endian order: "MM", the number 42 as NUL and "*", then the offset 8 in four bytes.
        QTest::newRow("tiff big-endian")
            << "a.tiff" << QByteArray("MM\0*\0\0\0\x08", 8) << true << "image/tiff";
        // The expected content type stays image/jpeg in a mismatch, since it is derived from the
        // name and not from the bytes.
        QTest::newRow("png named jpg") << "a.jpg" << bytes(samples::png()) << false << "image/jpeg";
        QTest::newRow("text named png")
            << "a.png" << QByteArray("hello, not an image") << false << "image/png";
        // The two letters "BM" open a bitmap but also ordinary words, so they must not be enough
        // by themselves.
        QTest::newRow("bare BM text")
            << "a.bmp" << QByteArray("BMW is a car brand") << false << "image/bmp";
        // RIFF is a container shared with audio; the form name at byte 8 decides, and here it is
        // WAVE.
        QTest::newRow("RIFF but not WEBP")
            << "a.webp" << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) << false << "image/webp";
        QTest::newRow("empty") << "a.gif" << QByteArray() << false << "image/gif";
    }

    void imageTypes() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, matches);
        QFETCH(QString, contentType);

        const auto type = delivery::imageTypeFromName(name.toStdString());
        // QVERIFY leaves the function on failure, so the optional is not dereferenced below when
        // the name gave no type.
        QVERIFY(type.has_value());
        QCOMPARE(QString(delivery::contentTypeOf(*type)), contentType);
        QCOMPARE(delivery::contentLooksLike(*type,
                                            std::string_view(content.constData(), content.size())),
                 matches);
    }
};

QTEST_APPLESS_MAIN(ImageRulesTest)
#include "test_image_rules.moc"
