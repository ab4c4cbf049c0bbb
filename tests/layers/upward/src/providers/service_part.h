#pragma once

// A service reaching into the HTTP layer's private header: the layer check must refuse it.
#include "providers/http/wire_internal.h"
