#pragma once

// A part of the chrome that reaches up into a page: the layer check must refuse it.
#include "pages/login/page_part.h"
