#include "storage/postgres/pg_schema.h"

#include <array>
#include <string>

namespace delivery::postgres {

namespace {

// Each entry moves the schema one version up. Never edit a published entry: append a new one.
constexpr std::array kMigrations = {
    // Version 1: accounts, sessions, the territorial catalogue and the searchable documents.
    R"sql(
        -- Search reads words as the embedded store's tokenizer does: runs of letters and
        -- digits, everything else ("-", ".", "@", "'", "_", punctuation) a separator, so that
        -- "niño-feliz" is the phrase "niño feliz" and "3.14" the numbers 3 and 14. ICU's
        -- character classes keep this independent of the database's locale.
        CREATE FUNCTION delivery_words(text) RETURNS text
            LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
            RETURN regexp_replace($1 COLLATE "und-x-icu", '[^[:alnum:]]+', ' ', 'g');
        -- Accents and letter case are ignored and nothing is stemmed: every kind of word goes
        -- through unaccent, then simple (which lowercases).
        CREATE EXTENSION IF NOT EXISTS unaccent;
        CREATE TEXT SEARCH CONFIGURATION delivery_search (COPY = pg_catalog.simple);
        ALTER TEXT SEARCH CONFIGURATION delivery_search
            ALTER MAPPING FOR asciiword, word, numword, asciihword, hword, numhword,
                              hword_asciipart, hword_part, hword_numpart, int, uint, sfloat,
                              float, version
            WITH unaccent, simple;
        -- All of a search's words at once: && over the phrase query of each word.
        CREATE AGGREGATE delivery_all_of(tsquery) (SFUNC = tsquery_and, STYPE = tsquery);

        CREATE TABLE accounts (
            id            bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
            email         text NOT NULL,
            password_hash text NOT NULL,
            nombre        text NOT NULL,
            apellido      text NOT NULL,
            tel           text NOT NULL,
            created_at    bigint NOT NULL
        );
        -- lower() under the C collation folds ASCII letters only, whatever the database's
        -- locale: addresses are unique without regard to ASCII case, as on SQLite (NOCASE).
        CREATE UNIQUE INDEX accounts_email_nocase ON accounts (lower(email COLLATE "C"));
        CREATE TABLE sessions (
            token_hash bytea PRIMARY KEY,
            account_id bigint NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            expires_at bigint NOT NULL
        );
        CREATE INDEX sessions_by_expiry ON sessions (expires_at);
        -- Codes sort byte by byte, as on SQLite, whatever the database's locale.
        CREATE TABLE provinces (
            code text COLLATE "C" PRIMARY KEY,
            name text NOT NULL
        );
        CREATE TABLE municipalities (
            province_code text COLLATE "C" NOT NULL REFERENCES provinces(code),
            code          text COLLATE "C" NOT NULL,
            name          text NOT NULL,
            PRIMARY KEY (province_code, code)
        );
        CREATE TABLE documents (
            id    bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
            body  text NOT NULL,
            words tsvector GENERATED ALWAYS AS
                (to_tsvector('delivery_search', delivery_words(body))) STORED
        );
        CREATE INDEX documents_by_word ON documents USING gin (words);
    )sql",
    // Version 2: a revision of the catalogue, moved on by every rename, which tells each server
    // whether the catalogue reply it keeps is still current.
    R"sql(
        CREATE TABLE catalogue_revision (
            single   boolean PRIMARY KEY DEFAULT true CHECK (single),
            revision bigint NOT NULL
        );
        INSERT INTO catalogue_revision (revision) VALUES (0);
    )sql",
    // Version 3: images that every server shares. The bytes of an upload go into a file of
    // numbered chunks, written before any name points at it; a name is then pointed at the
    // complete file in one statement, so a reader sees the old content or the new, never a mix.
    // A file that no name points at any more is kept for a while for downloads under way, then
    // swept (see PgImageStore).
    R"sql(
        CREATE TABLE image_files (
            id          bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
            complete    boolean NOT NULL DEFAULT false,
            size        bigint NOT NULL DEFAULT 0,
            written_at  bigint NOT NULL,
            released_at bigint
        );
        CREATE INDEX image_files_unfinished ON image_files (written_at) WHERE NOT complete;
        CREATE INDEX image_files_released ON image_files (released_at)
            WHERE released_at IS NOT NULL;
        CREATE TABLE image_chunks (
            file_id bigint NOT NULL REFERENCES image_files(id) ON DELETE CASCADE,
            seq     integer NOT NULL,
            data    bytea NOT NULL,
            PRIMARY KEY (file_id, seq)
        );
        -- Image formats are compressed already: kept out of line without another attempt,
        -- which also lets a range be read without reading the whole chunk.
        ALTER TABLE image_chunks ALTER COLUMN data SET STORAGE EXTERNAL;
        -- Names sort byte by byte, as the folder's do, whatever the database's locale.
        CREATE TABLE images (
            name      text COLLATE "C" PRIMARY KEY,
            file_id   bigint NOT NULL UNIQUE REFERENCES image_files(id),
            stored_at bigint NOT NULL
        );
    )sql",
    // Version 4: the throttles' counts, shared by every server (see pg_throttle_counts.h).
    R"sql(
        CREATE TABLE login_failures (
            scope    smallint NOT NULL,
            key      bytea NOT NULL,
            failures integer NOT NULL,
            last_at  bigint NOT NULL,
            PRIMARY KEY (scope, key)
        );
        CREATE INDEX login_failures_by_age ON login_failures (last_at);
        CREATE TABLE login_failure_seconds (
            second   bigint PRIMARY KEY,
            failures integer NOT NULL
        );
        CREATE TABLE registration_buckets (
            address    bytea PRIMARY KEY,
            tokens     double precision NOT NULL,
            updated_at bigint NOT NULL
        );
        CREATE INDEX registration_buckets_by_age ON registration_buckets (updated_at);
    )sql",
    // Version 5: the documents' words go straight into the index. With GIN's fast update, a
    // bulk insert (the seeding) leaves its words in a pending list that every search reads
    // through until a vacuum merges it, which made searches on a fresh database several times
    // slower for minutes. Documents are written once, so the slower insert costs nothing.
    R"sql(
        ALTER INDEX documents_by_word SET (fastupdate = off);
        SELECT gin_clean_pending_list('documents_by_word');
    )sql",
    // Version 6: a replaced or deleted image's file remembers the name it was taken from, so
    // that a newer replacement under that name drops it: each name keeps at most one.
    R"sql(
        ALTER TABLE image_files ADD COLUMN superseded_name text COLLATE "C";
        CREATE INDEX image_files_superseded ON image_files (superseded_name)
            WHERE superseded_name IS NOT NULL;
    )sql",
};

}  // namespace

int latestSchemaVersion() { return static_cast<int>(kMigrations.size()); }

void migrateSchema(PgConnection& connection) {
    const std::string encoding =
        connection.exec("SELECT current_setting('server_encoding')").text(0, 0);
    if (encoding != "UTF8") {
        throw PgError({}, "postgresql: the database's encoding is " + encoding +
                              "; this server needs a UTF8 database");
    }

    PgTransaction transaction(connection);
    // Held until commit: a server that starts meanwhile waits here, then sees the new version.
    connection.exec("SELECT pg_advisory_xact_lock($1::int4, $2::int4)",
                    PgParams().integer(kLockClass).integer(kMigrationLock));
    connection.execScript(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        "  version    integer PRIMARY KEY,"
        "  applied_at timestamptz NOT NULL DEFAULT now())");
    const int version = static_cast<int>(
        connection.exec("SELECT coalesce(max(version), 0) FROM schema_migrations").integer(0, 0));
    if (version > latestSchemaVersion()) {
        throw PgError({}, "postgresql: database schema version " + std::to_string(version) +
                              " is newer than this server knows (" +
                              std::to_string(latestSchemaVersion()) + ")");
    }
    for (int next = version + 1; next <= latestSchemaVersion(); ++next) {
        connection.execScript(kMigrations[static_cast<size_t>(next - 1)]);
        connection.exec("INSERT INTO schema_migrations (version) VALUES ($1::int4)",
                        PgParams().integer(next));
    }
    transaction.commit();
}

}  // namespace delivery::postgres
