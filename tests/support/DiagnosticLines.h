#pragma once

#include "Product.h"

#include <iostream>
#include <sstream>
#include <string>

namespace testsupport
{
/** The lines the instrument's own diagnostics (each begins with the maker's
    name and a colon) print to std::cerr while `work` runs; the framework's
    assertions in a debug build print lines of their own, which are not
    counted. std::cerr is given back even when `work` throws. */
template <typename Work>
int diagnosticLines (Work&& work)
{
    std::ostringstream caught;
    struct Restore
    {
        std::streambuf* previous;
        ~Restore() { std::cerr.rdbuf (previous); }
    } restore { std::cerr.rdbuf (caught.rdbuf()) };
    work();
    std::cerr.rdbuf (restore.previous);

    std::istringstream text (caught.str());
    int lines = 0;
    for (std::string line; std::getline (text, line);)
        if (line.rfind (std::string (product::maker) + ":", 0) == 0)
            ++lines;
    return lines;
}
} // namespace testsupport
