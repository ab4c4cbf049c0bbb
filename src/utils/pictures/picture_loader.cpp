/*
 * Fetches pictures over HTTP or reads them from disk, decodes them on a worker pool and returns
 * images fitted to a box. load() answers from the cache if it can; otherwise callers wanting the
 * same key share one entry, and a limited number of fetches run at once. A finished fetch stores
 * its image, starts the next and answers its callers. loadFile() uses neither cache nor queue.
 * abortAll() cancels what is waiting and is final: afterwards only cached pictures are served.
 */
#include "picture_loader.h"

#include <QtMath>

#include "picture_decoder.h"
#include "providers/async/async_guard.h"
#include "providers/errors/errors.h"
#include "providers/http/http_client.h"
#include "providers/trace/trace.h"

namespace delivery::pictures {
namespace {

// Hands a task's outcome to a Deferred, so that whoever waits for it can be failed at
// shutdown without waiting for the task itself.
template <typename T>
QCoro::Task<> relay(QCoro::Task<T> task, async::Deferred<T> result) {
    // A failure is passed on through the Deferred, so it reaches whoever waits there and does not
    // end in this task, which nobody awaits.
    try {
        result.resolve(co_await std::move(task));
    } catch (...) {
        result.reject(std::current_exception());
    }
}

template <typename T>
QCoro::Task<T> awaitCancellable(async::PendingOperations& pending, async::Deferred<T> result) {
    // Registered while waiting, so that cancelAll() can fail this wait. The exception is kept
    // aside because the registration must be removed on success and failure alike before it is
    // rethrown.
    const auto id = pending.add(result);
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        value.emplace(co_await result);
    } catch (...) {
        failure = std::current_exception();
    }
    pending.done(id);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*value);
}

bool mustBeEncoded(unsigned char c) {
    // Encodes controls, space, DEL, non-ASCII bytes and the listed marks. '%' is not among them,
    // so escapes already in the URL stay as they are.
    return c <= 0x20 || c >= 0x7F ||
           std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos;
}

}  // namespace

PictureLoader::PictureLoader(http::HttpClient& http, qint64 cacheBytes, QObject* parent)
    : QObject(parent), http_(http), cache_(cacheBytes) {
    decoders_.setMaxThreadCount(kDecodeThreads);
}

PictureLoader::~PictureLoader() {
    abortAll();
    // Workers post their results to this object: none may run once it is gone.
    decoders_.clear();
    decoders_.waitForDone();
}

std::string PictureLoader::requestUrl(const std::string& urlText) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url;
    url.reserve(urlText.size());
    for (const char ch : urlText) {
        // As unsigned, the byte gives hex indexes from 0 to 15 even above 0x7F. A space (0x20)
        // becomes %20, and the two UTF-8 bytes of é become %C3%A9.
        const auto c = static_cast<unsigned char>(ch);
        if (mustBeEncoded(c)) {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        } else {
            url += ch;
        }
    }
    return url;
}

QString PictureLoader::cacheKey(const std::string& url, const Fit& fit) {
    // Box and ratio are part of the key because the same URL decodes to different pixels for each.
    // The URL is appended after the arg() calls, so a sequence such as %20 in it is not taken for
    // a place marker.
    return QStringLiteral("%1x%2@%3 ")
               .arg(fit.box.width())
               .arg(fit.box.height())
               .arg(fit.devicePixelRatio) +
           QString::fromStdString(url);
}

QImage PictureLoader::decodeFor(const Fit& fit, const std::function<QImage(QSize)>& decode) {
    // Rounded up, so a fractional ratio does not lose a pixel: 101 logical pixels at 1.5 make 152.
    const QSize deviceBox(qCeil(fit.box.width() * fit.devicePixelRatio),
                          qCeil(fit.box.height() * fit.devicePixelRatio));
    QImage image = decode(deviceBox);
    if (image.isNull()) return image;
    // A picture's natural size is its pixel size in logical pixels, whatever the screen: one
    // that fits the box keeps it (a high-density screen then scales it up), a larger one is
    // shown at the box and keeps the extra pixels for the screen's density. Set here, before
    // the image is shared: changing it later would copy the pixels.
    const QSize shown = PictureDecoder::fittedSize(image.size(), fit.box);
    // With a box of 100 x 100 at ratio 2, a 400 x 400 picture is decoded to 200 x 200 and gets
    // ratio 2. One of 150 x 150 keeps its pixels and gets 1.5, and one of 80 x 80 gets 1; they
    // show at 100 and 80.
    image.setDevicePixelRatio(qreal(image.width()) / shown.width());
    return image;
}

std::optional<QImage> PictureLoader::cached(const std::string& url, QSize box,
                                            qreal devicePixelRatio) {
    return cache_.find(cacheKey(url, {box, devicePixelRatio}));
}

QCoro::Task<QImage> PictureLoader::load(std::string url, QSize box, qreal devicePixelRatio) {
    const Fit fit{box, devicePixelRatio};
    const QString key = cacheKey(url, fit);
    if (auto hit = cache_.find(key)) co_return *hit;
    if (aborted_) throw errors::OperationCancelled();
    async::Deferred<QImage> picture;
    // Only the caller that creates the entry queues a fetch; later ones for the same key just join
    // its list.
    auto [entry, first] = waiting_.try_emplace(key);
    entry->second.callers.push_back(picture);
    if (first) {
        entry->second.url = std::move(url);
        entry->second.fit = fit;
        queue_.push_back(key);
        startQueued();
    }
    co_return co_await picture;
}

QCoro::Task<QImage> PictureLoader::loadFile(QString path, QSize box, qreal devicePixelRatio) {
    if (aborted_) throw errors::OperationCancelled();
    const Fit fit{box, devicePixelRatio};
    // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
    auto decode = [path, fit] {
        return decodeFor(
            fit, [&](QSize deviceBox) { return PictureDecoder::decodeFile(path, deviceBox); });
    };
    co_return co_await offThread(std::move(decode));
}

// Fills the free fetch slots in order of arrival. It runs when a key is queued and again when a
// fetch ends, which keeps the queue moving.
void PictureLoader::startQueued() {
    while (!aborted_ && running_ < kMaxParallelFetches && !queue_.empty()) {
        const QString key = queue_.front();
        queue_.pop_front();
        const auto it = waiting_.find(key);
        if (it == waiting_.end()) continue;
        ++running_;
        ++fetchesStarted_;
        // Failures other than the fetch's own reach the top level from here.
        async::startDetached(this, fetchAndDecode(key, it->second.url, it->second.fit), [] {});
    }
}

// Key and URL are taken by value because the waiting entry they come from is removed before this
// coroutine ends.
QCoro::Task<> PictureLoader::fetchAndDecode(QString key, std::string url, Fit fit) {
    QImage image;
    std::exception_ptr failure;
    try {
        image = co_await fetch(url, fit);
    } catch (...) {
        // Kept for later, since the slot must be freed and the callers answered after a failure
        // too.
        failure = std::current_exception();
    }
    if (aborted_) co_return;  // every caller has been answered already
    --running_;
    // The entry leaves the map and the image enters the cache before any caller is answered, so a
    // caller that asks again at once finds the cached picture or starts a new fetch, and does not
    // join a finished one.
    auto node = waiting_.extract(key);
    if (!image.isNull()) cache_.insert(key, image);
    startQueued();
    if (node) {
        // After a failed fetch the image is null, and callers receive that null image, not an
        // exception.
        for (auto& caller : node.mapped().callers) caller.resolve(image);
    }
    if (failure) {
        try {
            // Application errors are only logged; any other exception leaves this coroutine.
            std::rethrow_exception(failure);
        } catch (const errors::AppError& e) {
            trace::devLog("picture " + url + ": " + e.kind() + ": " + e.what());
        }
    } else if (image.isNull()) {
        trace::devLog("picture " + url + ": not a picture that can be shown");
    }
}

QCoro::Task<QImage> PictureLoader::fetch(std::string url, Fit fit) {
    http::HttpRequest request;
    request.url = requestUrl(url);
    request.maxReplyBytes = kMaxPictureBytes;
    async::Deferred<http::HttpResponse> replied;
    // The request runs on its own while this coroutine waits on the Deferred, so cancelling the
    // wait does not depend on the reply arriving.
    relay(http_.send(std::move(request)), replied);
    http::HttpResponse reply = co_await awaitCancellable(pending_, replied);
    if (reply.status != 200) {
        throw errors::TransportError("HTTP status " + std::to_string(reply.status));
    }
    // The closure owns the body. fromRawData() does not copy the bytes, so they must stay alive
    // until decoding is over, as they do here.
    auto decode = [body = std::move(reply.body), fit] {
        return decodeFor(fit, [&](QSize deviceBox) {
            return PictureDecoder::decode(
                QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())),
                deviceBox);
        });
    };
    co_return co_await offThread(std::move(decode));
}

template <typename Decode>
QCoro::Task<QImage> PictureLoader::offThread(Decode decode) {
    async::Deferred<QImage> decoded;
    decoders_.start([this, decoded, decode = std::move(decode)]() mutable {
        QImage image = decode();
        // The worker does not touch the Deferred's state itself: the queued call resolves it on
        // the thread this object lives in.
        QMetaObject::invokeMethod(
            this, [decoded, image]() mutable { decoded.resolve(std::move(image)); },
            Qt::QueuedConnection);
    });
    co_return co_await awaitCancellable(pending_, decoded);
}

void PictureLoader::abortAll() {
    // Set before anyone is failed, so that a caller resuming now cannot queue new work and a
    // cancelled fetch returns without touching the queue.
    aborted_ = true;
    queue_.clear();
    // Moved to a local, so code run by a rejection cannot change the map while it is being walked.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& [key, entry] : waiting) {
        for (auto& caller : entry.callers) caller.reject(errors::OperationCancelled());
    }
    // Ends the waits on replies and decodes, including those of loadFile(), which have no entry in
    // the map.
    pending_.cancelAll();
}

}  // namespace delivery::pictures
