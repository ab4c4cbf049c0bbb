#include "storage/sqlite/fts_query.h"

#include "storage/search_words.h"

namespace delivery::sqlite {

std::string phraseQueryFromUserText(std::string_view text) {
    std::string query;
    for (const std::string_view word : searchWords(text)) {
        if (!query.empty()) query += ' ';
        query += '"';
        for (const char c : word) {
            query += c;
            if (c == '"') query += '"';  // FTS5 escapes a quote inside a string by doubling it
        }
        query += '"';
    }
    return query;
}

}  // namespace delivery::sqlite
