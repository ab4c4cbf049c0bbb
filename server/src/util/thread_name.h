#pragma once

#include <pthread.h>

namespace delivery {

// Names the calling thread as `top -H`, `ps -T` and debuggers show it (15 characters at most).
inline void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace delivery
