#pragma once

// A storage interface that reaches up into the HTTP layer, in the angle-bracket form.
#include <http/route_part.h>
