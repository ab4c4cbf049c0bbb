#pragma once

// A file in a folder that no layer names: the layer check must refuse it rather than skip it.
