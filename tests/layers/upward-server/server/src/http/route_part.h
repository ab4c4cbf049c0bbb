#pragma once

// Stands for an HTTP type, which no storage file may see.
struct RoutePart {};
