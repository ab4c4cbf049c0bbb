/*
 * Turns a caught exception into a status, a line on standard error and a reply. reportFailure()
 * rethrows the pointer to tell an outage from other failures, and failureReply() chooses the reply
 * from the returned status alone, which keeps the exception's text away from the client.
 */
#include "http/failure_reply.h"

#include <mutex>
#include <string>

#include "http/access_log.h"
#include "http/json_reply.h"
#include "http/log_lines.h"
#include "util/exception_text.h"
#include "util/temporarily_unavailable.h"

namespace delivery {

namespace {

constexpr std::chrono::seconds kNoteInterval{5};

// Notes of an outage, at most one per interval.
class OutageNotes {
public:
    void note(std::string_view path, std::string_view requestId, const std::string& what) {
        // Read before locking, so it can be slightly older than last_; the negative difference
        // then counts as within the interval.
        const auto now = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        // The interval runs from the last note written, not the last failure, so a lasting outage
        // keeps being noted. Failures at 0, 1, 3 and 6 s write the first and the last, the latter
        // with "2 more".
        if (noted_ && now - last_ < kNoteInterval) {
            ++leftOut_;
            return;
        }
        const unsigned long long leftOut = leftOut_;
        leftOut_ = 0;
        last_ = now;
        noted_ = true;
        // The shared state is settled by now; other failing requests need not wait while the line
        // is built and written.
        lock.unlock();
        std::string line = "unavailable on " + AccessLog::printablePath(path) + ": " + what;
        if (leftOut > 0) line += " (" + std::to_string(leftOut) + " more since the last note)";
        writeErrorLine(requestId, line);
    }

private:
    std::mutex mutex_;
    bool noted_ = false;
    std::chrono::steady_clock::time_point last_;
    unsigned long long leftOut_ = 0;
};

}  // namespace

Response unavailableReply() {
    Response response = errorReply(
        503, "Servicio no disponible por un momento; vuelva a intentarlo en unos segundos");
    response.headers.set("Retry-After", std::to_string(kUnavailableRetryAfter.count()));
    return response;
}

int reportFailure(std::exception_ptr error, std::string_view path, std::string_view requestId) {
    try {
        // `error` must not be null.
        std::rethrow_exception(error);
    } catch (const TemporarilyUnavailable& unavailable) {
        // One instance for all threads and paths, so an outage seen on many routes shares one
        // interval.
        static OutageNotes notes;
        notes.note(path, requestId, unavailable.what());
        return 503;
    } catch (...) {
        writeErrorLine(requestId, "internal error on " + AccessLog::printablePath(path) + ": " +
                                      exceptionText(std::current_exception()));
        return 500;
    }
}

Response failureReply(std::exception_ptr error, std::string_view path, std::string_view requestId) {
    return reportFailure(error, path, requestId) == 503 ? unavailableReply() : errorReply(500);
}

}  // namespace delivery
