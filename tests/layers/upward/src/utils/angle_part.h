#pragma once

// The same reach up a layer, written with angle brackets: the layer check must refuse it too.
#include <pages/login/page_part.h>
