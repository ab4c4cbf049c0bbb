// The searchable documents of the SQLite store, kept in an FTS5 table.
#include "storage/sqlite/fts_query.h"
#include "storage/sqlite/sqlite_store.h"

namespace delivery::sqlite {

std::vector<std::string> SqliteDocuments::searchDocuments(std::string_view userText, int limit) {
    const std::string query = phraseQueryFromUserText(userText);
    if (query.empty()) return {};

    auto connection = pool_.acquire();
    // The expression goes in as a bound value; FTS5 parses it, but every word in it is a quoted
    // string, so it can only ever mean "documents holding these words".
    const auto select = connection->exec(
        "SELECT body FROM documents WHERE documents MATCH ?1 ORDER BY rank LIMIT ?2",
        SqliteParams().text(query).integer(limit));
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(select.rows()));
    for (int row = 0; row < select.rows(); ++row) result.push_back(select.text(row, 0));
    return result;
}

bool SqliteDocuments::hasDocuments() {
    auto connection = pool_.acquire();
    return connection->exec("SELECT 1 FROM documents LIMIT 1").rows() > 0;
}

bool SqliteDocuments::insertDocuments(const std::vector<std::string>& documents) {
    auto connection = pool_.acquire();
    SqliteTransaction transaction(*connection);
    if (connection->exec("SELECT 1 FROM documents LIMIT 1").rows() > 0) return false;
    for (const auto& body : documents) {
        connection->exec("INSERT INTO documents (body) VALUES (?1)", SqliteParams().text(body));
    }
    transaction.commit();
    return true;
}

}  // namespace delivery::sqlite
