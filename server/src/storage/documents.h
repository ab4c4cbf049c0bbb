#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace delivery {

// The searchable documents. Implementations are safe to call from many threads at once; any call
// may throw StoreUnavailable when the database is out of reach.
class DocumentStore {
public:
    virtual ~DocumentStore() = default;

    // The documents that hold every word of `userText`, best match first. The text is taken
    // as plain words: nothing in it is ever read as query syntax of the engine.
    virtual std::vector<std::string> searchDocuments(std::string_view userText, int limit) = 0;

    // Seeding, done once per database: the insert checks again, atomically with writing, that
    // nothing is there yet, so that of several servers starting together on one database
    // exactly one seeds it; the others get false and leave the data as it is.
    virtual bool hasDocuments() = 0;
    virtual bool insertDocuments(const std::vector<std::string>& documents) = 0;
};

}  // namespace delivery
