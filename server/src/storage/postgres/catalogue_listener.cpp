#include "storage/postgres/catalogue_listener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "storage/postgres/pg_connection.h"
#include "storage/postgres/pg_store.h"
#include "storage/storage_errors.h"
#include "util/thread_name.h"

namespace delivery::postgres {

namespace {

constexpr int kRetryMs = 500;
// How long the listener waits for notifications before it looks again whether it must stop or
// read the revision it could not read before.
constexpr std::chrono::milliseconds kListenSlice{1000};

// {"revision": n, "code": ..., "name": ...} as PgCatalogue::renameProvince announces it.
std::optional<ProvinceRename> renameOf(const std::string& payload) {
    const auto json = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;
    const auto revision = json.find("revision");
    const auto code = json.find("code");
    const auto name = json.find("name");
    if (revision == json.end() || !revision->is_number_integer() || code == json.end() ||
        !code->is_string() || name == json.end() || !name->is_string()) {
        return std::nullopt;
    }
    return ProvinceRename{code->get<std::string>(), name->get<std::string>(),
                          revision->get<std::int64_t>()};
}

}  // namespace

CatalogueListener::CatalogueListener(std::string conninfo, CatalogueChanges& changes,
                                     StorageHealth& health)
    : conninfo_(std::move(conninfo)),
      changes_(changes),
      health_(health),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      thread_([this] { run(); }) {}

CatalogueListener::~CatalogueListener() {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    ::close(wakeFd_);
}

bool CatalogueListener::pause(int ms) {
    pollfd descriptor{wakeFd_, POLLIN, 0};
    ::poll(&descriptor, 1, ms);
    return !stopping_;
}

void CatalogueListener::run() {
    nameThisThread("catalogue-hear");
    while (!stopping_) {
        try {
            PgConnection connection(conninfo_);
            // The revision is read on this connection too: a lock held on the catalogue must
            // not keep the listener from hearing, nor from stopping.
            connection.execScript("SET statement_timeout = '1s'");
            connection.execScript((std::string("LISTEN ") + kCatalogueChannel).c_str());
            health_.reached();
            bool revisionRead = false;
            while (!stopping_) {
                if (!revisionRead) {
                    try {
                        changes_.revisionIs(
                            connection.exec("SELECT revision FROM catalogue_revision")
                                .integer(0, 0));
                        revisionRead = true;
                    } catch (const StoreUnavailable&) {
                        throw;
                    } catch (const std::exception&) {
                        // Held by a lock, most likely: read again after the next wait.
                    }
                }
                for (const auto& heard : connection.awaitNotifications(kListenSlice, wakeFd_)) {
                    if (const auto rename = renameOf(heard.payload)) changes_.renamed(*rename);
                }
            }
        } catch (const std::exception&) {
            if (!stopping_) health_.lost();
        }
        if (!pause(kRetryMs)) return;
    }
}

}  // namespace delivery::postgres
