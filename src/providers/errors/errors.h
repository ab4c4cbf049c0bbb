#pragma once

#include <stdexcept>
#include <string>

namespace delivery::errors {

// Every failure that travels up the failure road is one of these. The top-level
// handler prints kind() and what() as one line.
class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* kind() const noexcept = 0;
};

#define DELIVERY_ERROR_KIND(Name)                                    \
    class Name : public AppError {                                   \
    public:                                                          \
        using AppError::AppError;                                    \
        const char* kind() const noexcept override { return #Name; } \
    }

// Bad text: a header value the HTTP layer refuses, an undecodable body, text that is not JSON.
DELIVERY_ERROR_KIND(FormatError);
// A value of the wrong JSON type where a service or page needs a certain one.
DELIVERY_ERROR_KIND(TypeError);
// An index outside a list, such as the first record of an empty list.
DELIVERY_ERROR_KIND(RangeError);
// The request never got a whole reply: unreachable server, dropped connection, redirect loop.
DELIVERY_ERROR_KIND(TransportError);
// The secure store failed or is missing.
DELIVERY_ERROR_KIND(StoreError);
// A local file could not be read.
DELIVERY_ERROR_KIND(FileError);
// A refusal that a service turns into an error with a message for the user.
DELIVERY_ERROR_KIND(ServiceError);

#undef DELIVERY_ERROR_KIND

// Raised into coroutines whose operation was abandoned at shutdown. The top level stays
// silent about it: nobody is waiting for the result any more.
class OperationCancelled : public std::runtime_error {
public:
    OperationCancelled() : std::runtime_error("operation cancelled") {}
};

}  // namespace delivery::errors
