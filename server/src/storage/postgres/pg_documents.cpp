// The searchable documents of the PostgreSQL store, indexed by a generated tsvector column.
#include "storage/postgres/pg_schema.h"
#include "storage/postgres/pg_store.h"
#include "storage/search_words.h"
#include "util/utf8.h"

namespace delivery::postgres {

namespace {

// The longest word a tsvector holds; to_tsvector and phraseto_tsquery skip longer ones.
constexpr size_t kMaxIndexedWordBytes = 2047;

}  // namespace

std::vector<std::string> PgDocuments::searchDocuments(std::string_view userText, int limit) {
    const std::vector<std::string_view> words = searchWords(userText);
    if (words.empty() || limit <= 0) return {};
    // A word the database cannot hold, or one too long to be indexed, occurs in no document
    // the index can find; left to the query, it would be skipped instead.
    for (const std::string_view word : words) {
        if (!isValidUtf8(word) || word.size() > kMaxIndexedWordBytes) return {};
    }

    auto connection = pool_.acquire();
    // Each word goes in as an element of a bound array and becomes the phrase of its tokens
    // (phraseto_tsquery reads no operators at all), split as the documents are; the phrases are
    // joined with &&. A word without any token, such as "¿", adds nothing; when no word has
    // one, nothing matches.
    const auto select = connection->exec(
        "WITH wanted AS MATERIALIZED ("
        "  SELECT delivery_all_of(q) AS query FROM ("
        "    SELECT phraseto_tsquery('delivery_search', delivery_words(w)) AS q"
        "    FROM unnest($1::text[]) AS w"
        "  ) AS phrases WHERE numnode(q) > 0) "
        "SELECT d.body FROM documents d, wanted WHERE d.words @@ wanted.query "
        "ORDER BY ts_rank(d.words, wanted.query, 1) DESC, d.id LIMIT $2",
        PgParams().textArray(words).integer(limit));
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(select.rows()));
    for (int row = 0; row < select.rows(); ++row) result.push_back(select.text(row, 0));
    return result;
}

bool PgDocuments::hasDocuments() {
    auto connection = pool_.acquire();
    return connection->exec("SELECT 1 FROM documents LIMIT 1").rows() > 0;
}

bool PgDocuments::insertDocuments(const std::vector<std::string>& documents) {
    const std::vector<std::string_view> bodies(documents.begin(), documents.end());
    auto connection = pool_.acquire();
    PgTransaction transaction(*connection);
    connection->exec("SELECT pg_advisory_xact_lock($1::int4, $2::int4)",
                     PgParams().integer(kLockClass).integer(kSeedLock));
    if (connection->exec("SELECT 1 FROM documents LIMIT 1").rows() > 0) return false;
    // In the given order, so ids (which break ties in ranking) follow the files.
    connection->exec(
        "INSERT INTO documents (body) "
        "SELECT body FROM unnest($1::text[]) WITH ORDINALITY AS t(body, n) ORDER BY n",
        PgParams().textArray(bodies));
    transaction.commit();
    return true;
}

}  // namespace delivery::postgres
