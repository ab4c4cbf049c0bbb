#pragma once

#include <stdexcept>

namespace delivery {

// Something a request needs is out of reach for now (the database is down or has no free
// connection). Nothing of the request was stored, and the same request may succeed shortly:
// the HTTP layer answers 503 with Retry-After instead of a 500.
class TemporarilyUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace delivery
