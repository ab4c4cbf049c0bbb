// Reading the fortune files into documents.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "seed/fortune_files.h"

namespace {

// Checks splitFortunes on texts in memory and readFortuneFolder on files in a temporary folder.
// The first cases settle separators, control characters and encoding; the last settles which files
// are read and in what order.
std::vector<std::string> split(const QByteArray& text) {
    return delivery::splitFortunes(std::string_view(text.constData(), text.size()));
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Buffered data reaches the disk when file is destroyed at the end of this function, before
    // the folder is read.
    file.write(content);
}

}  // namespace

class FortuneFilesTest : public QObject {
    Q_OBJECT

private slots:
    void splitsOnPercentLines() {
        // The blank piece between the first two separators yields no text, "%\r\n" separates as
        // well, and the last text needs no closing "%".
        const auto texts = split(
            "Primero,\n\tcon dos l\xc3\xadneas.\n%\n\n%\nSegundo 100% cierto\n%\r\nTercero\r\n");
        QCOMPARE(texts.size(), size_t(3));
        QCOMPARE(texts[0], std::string("Primero,\n\tcon dos l\xc3\xadneas."));
        QCOMPARE(texts[1], std::string("Segundo 100% cierto"));  // "%" inside a line stays
        QCOMPARE(texts[2], std::string("Tercero"));
    }

    void removesControlCharacters() {
        const auto texts = split("comprar a \x1b por lo que vale\n%\n");
        QCOMPARE(texts.size(), size_t(1));
        // Only the control byte goes; the spaces on both sides of it stay, hence two in a row.
        QCOMPARE(texts[0], std::string("comprar a  por lo que vale"));
    }

    void readsLatin1WhenNotUtf8() {
        const auto texts = split("El ni\xf1o\n%\n");  // "ñ" as one ISO-8859-1 byte
        QCOMPARE(texts.size(), size_t(1));
        QCOMPARE(texts[0], std::string("El ni\xc3\xb1o"));
    }

    void readsEachFileOnceAndSkipsIndexesAndFolders() {
        QTemporaryDir dir;
        writeFile(dir.filePath("amistad"), "Latin-1 copy: ni\xf1o\n%\n");
        writeFile(dir.filePath("amistad.u8"), "UTF-8 copy: ni\xc3\xb1o\n%\n");
        // The length is given because the content starts with NUL bytes, where a plain literal
        // would end.
        writeFile(dir.filePath("amistad.dat"), QByteArray("\x00\x00\x00\x02%\n", 6));
        writeFile(dir.filePath("vida"), "Vida\n%\nMuerte\n");
        QVERIFY(QDir(dir.path()).mkdir("off"));
        writeFile(dir.filePath("off/ofensivo"), "no\n%\n");

        const auto texts = delivery::readFortuneFolder(dir.path().toStdString());
        const std::vector<std::string> expected = {"UTF-8 copy: ni\xc3\xb1o", "Vida", "Muerte"};
        QCOMPARE(texts, expected);
    }
};

QTEST_APPLESS_MAIN(FortuneFilesTest)
#include "test_fortune_files.moc"
