#pragma once

#include <exception>
#include <string>

namespace delivery {

// What an exception caught as a pointer says about itself, for a log line.
inline std::string exceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace delivery
