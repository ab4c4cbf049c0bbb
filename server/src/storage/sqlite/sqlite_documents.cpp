// The searchable documents of the SQLite store, kept in an FTS5 table.
#include "storage/sqlite/fts_query.h"
#include "storage/sqlite/sqlite_store.h"

namespace delivery::sqlite {

std::vector<std::string> SqliteStore::searchDocuments(std::string_view userText, int limit) {
    const std::string query = phraseQueryFromUserText(userText);
    if (query.empty()) return {};

    auto connection = pool_.acquire();
    // The expression goes in as a bound value; FTS5 parses it, but every word in it is a quoted
    // string, so it can only ever mean "documents holding these words".
    auto select = connection->prepare(
        "SELECT body FROM documents WHERE documents MATCH ?1 ORDER BY rank LIMIT ?2");
    select.bind(1, query).bind(2, static_cast<std::int64_t>(limit));
    std::vector<std::string> result;
    while (select.step()) result.push_back(select.text(0));
    return result;
}

bool SqliteStore::hasDocuments() {
    auto connection = pool_.acquire();
    return connection->prepare("SELECT 1 FROM documents LIMIT 1").step();
}

bool SqliteStore::insertDocuments(const std::vector<std::string>& documents) {
    auto connection = pool_.acquire();
    WriteTransaction transaction(*connection);
    if (connection->prepare("SELECT 1 FROM documents LIMIT 1").step()) return false;
    for (const auto& body : documents) {
        connection->prepare("INSERT INTO documents (body) VALUES (?1)").bind(1, body).run();
    }
    transaction.commit();
    return true;
}

}  // namespace delivery::sqlite
