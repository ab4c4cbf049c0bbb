/*
 * Maps libcurl into the process at run time and hands the rest of the HTTP layer a table of its
 * functions. The first call of get() does the work under a lock and keeps either the finished
 * table or the exception, so later calls repeat that outcome without a second attempt.
 * loadInBackground() runs the same get() on a thread of its own, and its future tells only that
 * the attempt is over. A caller therefore still calls get() afterwards, to obtain the table or the
 * error.
 */
#include "curl_library_internal.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPromise>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "providers/errors/errors.h"

namespace delivery::http {
namespace {

// Set by the build: the file name of the libcurl it compiled against.
#ifndef DELIVERY_CURL_LIBRARY
#error "DELIVERY_CURL_LIBRARY names the libcurl to load"
#endif

QString libraryPath() {
    const QString name = QStringLiteral(DELIVERY_CURL_LIBRARY);
#ifdef Q_OS_WIN
    // Ours sits beside the program; the DLL search path is not searched.
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
#else
    return name;
#endif
}

// The mutex guards handle, library and failure; after an attempt exactly one of library and
// failure is set. loaded points into library and is read without the lock.
struct Loader {
    std::mutex mutex;
    // Never unloaded: easy handles and callbacks may live until the process ends.
    QLibrary* handle = nullptr;
    std::optional<CurlLibrary> library;
    std::exception_ptr failure;
    std::atomic<const CurlLibrary*> loaded{nullptr};
    std::once_flag backgroundStarted;
    QFuture<void> background;
};

Loader& loader() {
    static Loader instance;
    return instance;
}

// F is deduced from the slot, so the cast takes whatever signature the slot declares. Nothing
// checks that name belongs to that slot; a mismatched pair would compile and call the wrong
// function.
template <typename F>
void resolveInto(QLibrary& library, F& slot, const char* name) {
    slot = reinterpret_cast<F>(library.resolve(name));
    if (!slot) {
        throw errors::TransportError(std::string("The HTTP library lacks ") + name + ": " +
                                     library.fileName().toStdString());
    }
}

CurlLibrary load(QLibrary*& handle) {
    auto* library = new QLibrary(libraryPath());
    if (!library->load()) {
        const std::string error = library->errorString().toStdString();
        delete library;
        throw errors::TransportError("The HTTP library could not be loaded: " + error);
    }
    // Handed over before the checks below, so the library stays mapped even when one of them
    // throws.
    handle = library;
    decltype(&::curl_version_info) versionInfo = nullptr;
    resolveInto(*library, versionInfo, "curl_version_info");
    const curl_version_info_data* version = versionInfo(CURLVERSION_NOW);
    // version_num packs major, minor and patch into one byte each, so plain integer comparison
    // orders releases: 7.88.1 is 0x075801, less than 8.5.0 at 0x080500.
    if (!version || version->version_num < LIBCURL_VERSION_NUM) {
        throw errors::TransportError(
            std::string("The HTTP library is older than the client needs (") +
            (version && version->version ? version->version : "unknown version") +
            ", at least " LIBCURL_VERSION ")");
    }
    decltype(&::curl_global_init) globalInit = nullptr;
    resolveInto(*library, globalInit, "curl_global_init");

    CurlLibrary api{};
    resolveInto(*library, api.easy_init, "curl_easy_init");
    resolveInto(*library, api.easy_cleanup, "curl_easy_cleanup");
    resolveInto(*library, api.easy_setopt, "curl_easy_setopt");
    resolveInto(*library, api.easy_getinfo, "curl_easy_getinfo");
    resolveInto(*library, api.easy_strerror, "curl_easy_strerror");
    resolveInto(*library, api.multi_init, "curl_multi_init");
    resolveInto(*library, api.multi_cleanup, "curl_multi_cleanup");
    resolveInto(*library, api.multi_setopt, "curl_multi_setopt");
    resolveInto(*library, api.multi_add_handle, "curl_multi_add_handle");
    resolveInto(*library, api.multi_remove_handle, "curl_multi_remove_handle");
    resolveInto(*library, api.multi_socket_action, "curl_multi_socket_action");
    resolveInto(*library, api.multi_info_read, "curl_multi_info_read");
    resolveInto(*library, api.multi_strerror, "curl_multi_strerror");
    resolveInto(*library, api.share_init, "curl_share_init");
    resolveInto(*library, api.share_cleanup, "curl_share_cleanup");
    resolveInto(*library, api.share_setopt, "curl_share_setopt");
    resolveInto(*library, api.slist_append, "curl_slist_append");
    resolveInto(*library, api.slist_free_all, "curl_slist_free_all");
    resolveInto(*library, api.url, "curl_url");
    resolveInto(*library, api.url_cleanup, "curl_url_cleanup");
    resolveInto(*library, api.url_set, "curl_url_set");
    resolveInto(*library, api.url_get, "curl_url_get");
    resolveInto(*library, api.free, "curl_free");
    // Runs once every slot is filled: a missing function fails before curl is started, and
    // easy_strerror is there to word the error.
    if (const CURLcode rc = globalInit(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        throw errors::TransportError(std::string("The HTTP library did not start: ") +
                                     api.easy_strerror(rc));
    }
    return api;
}

}  // namespace

const CurlLibrary& CurlLibrary::get() {
    Loader& l = loader();
    if (const CurlLibrary* ready = l.loaded.load(std::memory_order_acquire)) return *ready;
    const std::lock_guard lock(l.mutex);
    if (!l.library && !l.failure) {
        try {
            l.library = load(l.handle);
            // Published only after the table is complete; the release pairs with the acquire
            // loads, so a thread that sees the pointer also sees filled slots.
            l.loaded.store(&*l.library, std::memory_order_release);
        } catch (...) {
            // Kept: a library that is not there now will not be there on the next request.
            l.failure = std::current_exception();
        }
    }
    if (l.failure) std::rethrow_exception(l.failure);
    return *l.library;
}

// False after a failed attempt as well as before the first one.
bool CurlLibrary::isLoaded() { return loader().loaded.load(std::memory_order_acquire) != nullptr; }

QFuture<void> CurlLibrary::loadInBackground() {
    Loader& l = loader();
    std::call_once(l.backgroundStarted, [&l] {
        QPromise<void> promise;
        // Taken before the promise moves into the thread.
        l.background = promise.future();
        promise.start();
        std::thread([promise = std::move(promise)]() mutable {
            try {
                get();
            } catch (...) {
                // get() throws it again on the thread that asks next.
            }
            // Reached after a failure too, so whoever waits on the future is always woken.
            promise.finish();
        }).detach();
    });
    // call_once holds back concurrent callers until the first has finished, so background is
    // already assigned here.
    return l.background;
}

}  // namespace delivery::http
