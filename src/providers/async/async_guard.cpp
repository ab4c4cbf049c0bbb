/*
 * Turns an exception that reached the top level into one trace line and lets nothing escape to its
 * caller.
 */
#include "async_guard.h"

#include <string>

#include "providers/errors/errors.h"
#include "providers/trace/trace.h"

namespace delivery::async {

void reportUncaught(std::exception_ptr error) noexcept {
    std::string text;
    try {
        // Rethrowing exposes the type. OperationCancelled is also a std::exception, so its handler
        // must come first to stay silent.
        std::rethrow_exception(error);
    } catch (const errors::OperationCancelled&) {
        return;
    } catch (const errors::AppError& e) {
        text = std::string(e.kind()) + ": " + e.what();
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "unknown error";
    }
    // One line, whatever the message holds.
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    try {
        trace::line("Unhandled error: " + text);
    } catch (...) {
    }
}

}  // namespace delivery::async
