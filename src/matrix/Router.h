#pragma once

#include "matrix/Layout.h"

namespace qv::matrix
{
/** The non-zero, unblocked cells as routes in destination order. */
class RouteList
{
};

/** Evaluates a route list into per-destination values, blending pin sets by Morph. */
class Router
{
public:
    void prepare (const Layout&) {}
};
} // namespace qv::matrix
