/*
 * Turns an exception that nothing caught into one trace line, choosing the text by the exception's
 * type; a cancelled operation is dropped silently.
 */
#include "async_guard.h"

#include <string>

#include "providers/errors.h"
#include "providers/trace.h"

namespace delivery {

void reportUncaught(std::exception_ptr error) noexcept {
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (const OperationCancelled&) {
        return;
    } catch (const AppError& e) {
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
    // An exception leaving this noexcept function would end the process, so a failure to trace is
    // swallowed.
    try {
        trace::line("Unhandled error: " + text);
    } catch (...) {
    }
}

}  // namespace delivery
