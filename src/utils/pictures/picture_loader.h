#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "picture_cache.h"
#include "providers/async/deferred.h"
#include "providers/async/pending_operations.h"

namespace delivery::http {
class HttpClient;
}

namespace delivery::pictures {

// Loads the pictures that pages show: a plain GET of the picture's URL through the
// application's HTTP client, decoded on worker threads and fitted into the box it is shown
// in. One loader serves all pages; its cache keeps decoded pictures, so a second page shows
// what the first already fetched at once, and requests for a picture already on its way wait
// for that one fetch. A few fetches run at a time, in the order they were asked for.
//
// A picture that cannot be fetched or decoded yields a null image; its cause goes to the
// developer log. Only that picture is affected.
class PictureLoader final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultCacheBytes = 96ll * 1024 * 1024;
    static constexpr std::uint64_t kMaxPictureBytes = 16ull * 1024 * 1024;
    static constexpr int kMaxParallelFetches = 6;
    static constexpr int kDecodeThreads = 2;

    explicit PictureLoader(http::HttpClient& http, qint64 cacheBytes = kDefaultCacheBytes,
                           QObject* parent = nullptr);
    ~PictureLoader() override;

    // `box` is in logical pixels; pictures are decoded for screens of `devicePixelRatio`.
    std::optional<QImage> cached(const std::string& url, QSize box, qreal devicePixelRatio);
    QCoro::Task<QImage> load(std::string url, QSize box, qreal devicePixelRatio);
    // A local file, decoded the same way; never cached, as the file may change.
    QCoro::Task<QImage> loadFile(QString path, QSize box, qreal devicePixelRatio);

    // Fails every load under way with OperationCancelled and starts no more. Call it before
    // the HTTP client's own abortAll() at shutdown.
    void abortAll();

    PictureCache& cache() { return cache_; }
    int fetchesStarted() const { return fetchesStarted_; }

    // The URL text turned into a valid request target: characters that cannot appear in a
    // URL (blanks, non-ASCII, controls) are percent-encoded, everything else is kept.
    static std::string requestUrl(const std::string& urlText);

private:
    // What a picture is decoded for: its box in logical pixels and the screens' pixel ratio.
    struct Fit {
        QSize box;
        qreal devicePixelRatio = 1.0;
    };
    struct Waiting {
        std::string url;
        Fit fit;
        std::vector<async::Deferred<QImage>> callers;
    };

    static QString cacheKey(const std::string& url, const Fit& fit);
    static QImage decodeFor(const Fit& fit, const std::function<QImage(QSize)>& decode);
    void startQueued();
    QCoro::Task<> fetchAndDecode(QString key, std::string url, Fit fit);
    QCoro::Task<QImage> fetch(std::string url, Fit fit);
    template <typename Decode>
    QCoro::Task<QImage> offThread(Decode decode);

    http::HttpClient& http_;
    PictureCache cache_;
    QThreadPool decoders_;
    std::map<QString, Waiting> waiting_;
    std::deque<QString> queue_;
    async::PendingOperations pending_;
    int running_ = 0;
    int fetchesStarted_ = 0;
    bool aborted_ = false;
};

}  // namespace delivery::pictures
