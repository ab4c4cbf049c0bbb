#pragma once

#include "util/temporarily_unavailable.h"

namespace delivery {

// The database cannot be reached right now (down, unreachable, out of connections). Nothing of
// the call was stored. The stores recover by themselves once the database is back, so the
// caller may answer "try again later" rather than fail for good.
class StoreUnavailable : public TemporarilyUnavailable {
public:
    using TemporarilyUnavailable::TemporarilyUnavailable;
};

// Storage work did not finish by its request's deadline: it was never started, or its statement
// was stopped and its transaction rolled back. Nothing of it was stored.
class StorageTimedOut : public TemporarilyUnavailable {
public:
    using TemporarilyUnavailable::TemporarilyUnavailable;
};

// The storage queue is full: the work was refused at once, before anything of it ran.
class StorageBusy : public TemporarilyUnavailable {
public:
    using TemporarilyUnavailable::TemporarilyUnavailable;
};

}  // namespace delivery
