#pragma once

#include "storage/accounts.h"
#include "storage/catalogue.h"
#include "storage/documents.h"
#include "storage/sessions.h"
#include "storage/storage_errors.h"

namespace delivery {

// What one database keeps, one store per domain, so that each part of the back end sees only
// the domain it works on and never which engine sits below (openStores() picks it).
class Stores {
public:
    virtual ~Stores() = default;

    virtual AccountStore& accounts() = 0;
    virtual SessionStore& sessions() = 0;
    virtual CatalogueStore& catalogue() = 0;
    virtual DocumentStore& documents() = 0;
};

}  // namespace delivery
