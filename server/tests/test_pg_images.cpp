// Images kept in PostgreSQL: content across chunk boundaries, a replacement that a reader under
// way never sees mixed, uploads that leave nothing behind unless committed, the sweep of bytes
// no name shows, and two servers' stores on one database seeing the same images.
#include <QTest>
#include <functional>

#include "storage/postgres/pg_image_store.h"
#include "storage/postgres/pg_store.h"
#include "support/pg_test_cluster.h"
#include "util/clock.h"

using namespace delivery;
using namespace delivery::postgres;

namespace {

constexpr quint64 kChunk = PgImageStore::kChunkBytes;

std::string patterned(std::uint64_t size, char seed) {
    std::string content(size, '\0');
    for (std::uint64_t i = 0; i < size; ++i) content[i] = static_cast<char>(seed + i * 7 % 251);
    return content;
}

// Writes `content` in pieces of `piece` bytes, as a multipart body arrives.
bool store(ImageStore& images, const std::string& name, const std::string& content,
           size_t piece = 1000) {
    auto writer = images.createWriter(name);
    for (size_t at = 0; at < content.size(); at += piece) {
        if (!writer->write(content.data() + at, std::min(piece, content.size() - at))) {
            return false;
        }
    }
    return writer->commit();
}

// One piece of the image's source; without a storage queue the source reads on this thread and
// answers at once.
std::string readPiece(const OpenedImage& image, std::uint64_t offset, std::uint64_t maxBytes) {
    std::string piece;
    std::exception_ptr error;
    image.source->read(offset, maxBytes, [&](std::string bytes, std::exception_ptr failure) {
        piece = std::move(bytes);
        error = failure;
    });
    if (error) std::rethrow_exception(error);
    return piece;
}

// Reads `length` bytes from `offset` as the listener does, piece by piece.
std::string readRange(const OpenedImage& image, std::uint64_t offset, std::uint64_t length) {
    std::string content;
    while (content.size() < length) {
        const std::string piece =
            readPiece(image, offset + content.size(), length - content.size());
        if (piece.empty() || piece.size() > length - content.size()) return "<bad piece>";
        content += piece;
    }
    return content;
}

std::int64_t count(const std::string& conninfo, const char* sql) {
    PgConnection connection(conninfo);
    return connection.exec(sql).integer(0, 0);
}

}  // namespace

class PgImagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PgTestDatabase> database_;
    std::unique_ptr<PgStore> store_;
    std::unique_ptr<PgImageStore> images_;

    std::int64_t rows(const char* sql) { return count(database_->conninfo(), sql); }

private slots:
    void init() {
        database_ = std::make_unique<PgTestDatabase>();
        store_ =
            std::make_unique<PgStore>(database_->conninfo(), PoolSettings{.maxConnections = 4});
        images_ = std::make_unique<PgImageStore>(store_->pool());
    }

    void cleanup() {
        images_.reset();
        store_.reset();
        database_.reset();
    }

    void contentSurvivesChunkBoundaries_data() {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<int>("piece");
        QTest::newRow("one byte") << quint64(1) << 1000;
        QTest::newRow("a chunk less one") << kChunk - 1 << 4096;
        QTest::newRow("one chunk") << kChunk << 65536;
        QTest::newRow("a chunk and one") << kChunk + 1 << 333;
        QTest::newRow("three chunks and a bit, in one write") << 3 * kChunk + 5 << int(4 * kChunk);
    }

    void contentSurvivesChunkBoundaries() {
        QFETCH(quint64, size);
        QFETCH(int, piece);
        const std::string content = patterned(size, 'a');
        QVERIFY(store(*images_, "foto.png", content, static_cast<size_t>(piece)));

        const auto image = images_->open("foto.png");
        QVERIFY(image);
        QCOMPARE(image->size, size);
        QVERIFY(!image->file);
        QCOMPARE(readRange(*image, 0, size), content);
        // Ranges that start and end inside chunks, across a boundary.
        const std::uint64_t from = size > kChunk ? kChunk - 3 : size / 2;
        const std::uint64_t length = std::min<std::uint64_t>(size - from, 10);
        QCOMPARE(readRange(*image, from, length), content.substr(from, length));
        QCOMPARE(rows("SELECT count(*) FROM image_chunks"),
                 std::int64_t((size + kChunk - 1) / kChunk));
    }

    void aReplacementIsNeverSeenMixed() {
        const std::string before = patterned(2 * kChunk + 17, 'a');
        const std::string after = patterned(kChunk + 3, 'z');
        QVERIFY(store(*images_, "mapa.png", before));
        const auto reading = images_->open("mapa.png");
        QVERIFY(reading);
        const std::string firstPiece = readPiece(*reading, 0, kChunk);

        QVERIFY(store(*images_, "mapa.png", after));
        // The reader under way goes on with the content it began with, to its end.
        QCOMPARE(firstPiece + readRange(*reading, kChunk, before.size() - kChunk), before);
        const auto fresh = images_->open("mapa.png");
        QVERIFY(fresh);
        QCOMPARE(readRange(*fresh, 0, fresh->size), after);
        QVERIFY(fresh->entityTag != reading->entityTag);
        QCOMPARE(images_->names(), std::vector<std::string>{"mapa.png"});
    }

    void onlyACommittedUploadLeavesAnything() {
        {
            auto writer = images_->createWriter("a-medias.png");
            const std::string part = patterned(2 * kChunk, 'q');
            QVERIFY(writer->write(part.data(), part.size()));
            QVERIFY(rows("SELECT count(*) FROM image_chunks") > 0);
            QVERIFY(images_->names().empty());
            QVERIFY(!images_->open("a-medias.png"));
        }  // dropped without commit, as a refused or cut-off upload is
        QCOMPARE(rows("SELECT count(*) FROM image_files"), std::int64_t(0));
        QCOMPARE(rows("SELECT count(*) FROM image_chunks"), std::int64_t(0));
    }

    void theSweepKeepsWhatReadersMayNeedThenRemovesIt() {
        const ImageRetention retention{.released = std::chrono::minutes(10),
                                       .unfinished = std::chrono::hours(1)};
        // No cache: what a reader gets is what the database still holds.
        PgImageStore images(store_->pool(), retention, 0);
        QVERIFY(store(images, "viejo.png", patterned(kChunk + 1, 'v')));
        const auto old = images.open("viejo.png");
        QVERIFY(store(images, "viejo.png", patterned(10, 'n')));
        QVERIFY(store(images, "borrado.png", patterned(10, 'b')));
        QVERIFY(images.remove("borrado.png"));
        QVERIFY(!images.remove("borrado.png"));
        // An upload under way (written to just now) and one abandoned long ago.
        auto underWay = images.createWriter("subiendo.png");
        const std::string part = patterned(kChunk, 's');
        QVERIFY(underWay->write(part.data(), part.size()));
        PgConnection(database_->conninfo())
            .execScript("INSERT INTO image_files (written_at) VALUES (0)");

        const EpochMs now = epochMsNow();
        images.sweep(now);
        // The replaced and the deleted file are only marked; the abandoned upload is gone.
        QCOMPARE(rows("SELECT count(*) FROM image_files"), std::int64_t(4));
        QCOMPARE(readRange(*old, 0, old->size), patterned(kChunk + 1, 'v'));

        images.sweep(now + std::chrono::milliseconds(retention.released).count() + 1);
        QCOMPARE(rows("SELECT count(*) FROM image_files"), std::int64_t(2));
        QVERIFY_THROWS_EXCEPTION(std::exception, readPiece(*old, 0, 10));
        QCOMPARE(images.names(), std::vector<std::string>{"viejo.png"});
        QVERIFY(underWay->commit());
        QCOMPARE(images.names(), (std::vector<std::string>{"subiendo.png", "viejo.png"}));
    }

    // Uploading one name again and again keeps only the last version it replaced (for a download
    // under way), whatever the sweep does; deleting it keeps the deleted version the same way.
    void aNameKeepsOneReplacedVersion() {
        PgImageStore images(store_->pool(), ImageRetention{}, 0);
        std::optional<OpenedImage> reading;
        for (int version = 0; version < 200; ++version) {
            QVERIFY(store(images, "una.png", patterned(1000 + version, 'u')));
            if (version == 198) reading = images.open("una.png");
        }
        const auto released = [&] {
            return rows(
                "SELECT count(*) FROM image_files f WHERE NOT EXISTS "
                "(SELECT 1 FROM images i WHERE i.file_id = f.id)");
        };
        QCOMPARE(released(), std::int64_t(1));
        QCOMPARE(rows("SELECT sum(size) FROM image_files f WHERE NOT EXISTS "
                      "(SELECT 1 FROM images i WHERE i.file_id = f.id)"),
                 std::int64_t(1198));
        QCOMPARE(readRange(*reading, 0, reading->size), patterned(1198, 'u'));

        QVERIFY(images.remove("una.png"));
        QCOMPARE(released(), std::int64_t(1));  // the deleted one, the replaced one dropped
        QVERIFY(store(images, "una.png", patterned(5, 'z')));
        QCOMPARE(released(), std::int64_t(1));
        QVERIFY(store(images, "otra.png", patterned(5, 'o')));
        QCOMPARE(released(), std::int64_t(1));  // another name replaces nothing
    }

    // However many names were replaced, the sweep leaves at most the cap's worth of their old
    // bytes, the latest first, before their time is up.
    void theSweepKeepsReplacedBytesUnderTheCap() {
        const ImageRetention retention{.released = std::chrono::minutes(10),
                                       .maxReleasedBytes = 2500};
        PgImageStore images(store_->pool(), retention, 0);
        for (int name = 0; name < 5; ++name) {
            const std::string file = "n" + std::to_string(name) + ".png";
            QVERIFY(store(images, file, patterned(1000, 'a')));
            QVERIFY(store(images, file, patterned(10, 'b')));  // replaces 1000 bytes
        }
        const auto releasedBytes = [&] {
            return rows(
                "SELECT coalesce(sum(size), 0) FROM image_files f WHERE NOT EXISTS "
                "(SELECT 1 FROM images i WHERE i.file_id = f.id)");
        };
        QCOMPARE(releasedBytes(), std::int64_t(5000));
        images.sweep(epochMsNow());
        QCOMPARE(releasedBytes(), std::int64_t(2000));
        // The newest two stay: the last names replaced.
        QCOMPARE(rows("SELECT count(*) FROM image_files WHERE superseded_name IN "
                      "('n3.png', 'n4.png')"),
                 std::int64_t(2));
    }

    // A chunk never changes, so a picture read again comes from memory; its name is looked up
    // every time, so a deletion through any server shows at once.
    void chunksReadLatelyComeFromMemoryNamesNever() {
        const std::string content = patterned(kChunk + 100, 'm');
        QVERIFY(store(*images_, "memoria.png", content));
        QCOMPARE(readRange(*images_->open("memoria.png"), 0, content.size()), content);
        PgConnection(database_->conninfo()).execScript("DELETE FROM image_chunks");
        QCOMPARE(readRange(*images_->open("memoria.png"), 0, content.size()), content);
        PgConnection(database_->conninfo()).execScript("DELETE FROM images");
        QVERIFY(!images_->open("memoria.png"));
    }

    void theCacheKeepsTheLatestWithinItsBound() {
        ChunkCache cache(25);
        const auto chunk = [](char c) { return std::make_shared<const std::string>(10, c); };
        cache.keep(1, 0, chunk('a'));
        cache.keep(1, 1, chunk('b'));
        QVERIFY(cache.find(1, 0));  // now the latest
        cache.keep(2, 0, chunk('c'));
        QVERIFY(cache.find(1, 0));
        QVERIFY(!cache.find(1, 1));
        QCOMPARE(*cache.find(2, 0), std::string(10, 'c'));
        cache.keep(3, 0, std::make_shared<const std::string>(30, 'x'));  // larger than it all
        QVERIFY(!cache.find(3, 0));
        QVERIFY(cache.find(2, 0));
    }

    void twoServersSeeTheSameImages() {
        PgStore otherStore(database_->conninfo(), PoolSettings{.maxConnections = 2});
        PgImageStore other(otherStore.pool());
        QVERIFY(store(*images_, "b.png", patterned(5, 'b')));
        QVERIFY(store(other, "a.png", patterned(5, 'a')));
        QCOMPARE(images_->names(), (std::vector<std::string>{"a.png", "b.png"}));
        QCOMPARE(other.names(), images_->names());
        QVERIFY(other.remove("b.png"));
        QVERIFY(!images_->open("b.png"));
        QCOMPARE(readRange(*images_->open("a.png"), 0, 5), patterned(5, 'a'));
    }
};

QTEST_GUILESS_MAIN(PgImagesTest)
#include "test_pg_images.moc"
