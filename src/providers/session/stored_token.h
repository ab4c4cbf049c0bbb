#pragma once

#include <qcoro/qcorotask.h>
#include <string>

#include "providers/service/service_env.h"

namespace delivery::session {

// The session token as services send it: the stored text, or "" when the entry is absent.
// Throws StoreError when the store fails or is missing.
QCoro::Task<std::string> readStoredToken(const service::ServiceEnv& env);

}  // namespace delivery::session
