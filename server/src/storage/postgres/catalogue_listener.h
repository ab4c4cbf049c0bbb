#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "storage/catalogue.h"
#include "storage/storage_health.h"

namespace delivery::postgres {

// Hears the renames that every server sharing the database announces at their commit (LISTEN
// on kCatalogueChannel), on a connection and a thread of its own, and tells `changes`. Each
// time the connection is made (again), it reads the catalogue's revision after it starts
// listening, so that no rename made while it was away goes unseen. It also tells `health`
// whether the database answers: a connection closed by the server is noticed at once, and a
// new one is tried every half second until one is made.
class CatalogueListener {
public:
    CatalogueListener(std::string conninfo, CatalogueChanges& changes, StorageHealth& health);
    ~CatalogueListener();
    CatalogueListener(const CatalogueListener&) = delete;
    CatalogueListener& operator=(const CatalogueListener&) = delete;

private:
    void run();
    // Waits `ms` unless stopped meanwhile; false once stopped.
    bool pause(int ms);

    std::string conninfo_;
    CatalogueChanges& changes_;
    StorageHealth& health_;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace delivery::postgres
