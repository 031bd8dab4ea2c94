#pragma once

#include <string>

/*  Which build the program is, so that a bug report names it: the version,
    the build number (the commits in the checkout it was built from) and the
    source revision (the short commit hash), the last two taken when the build
    was configured and "unknown" outside a git checkout. The values are
    defined in a source file the build generates (cmake/BuildInfo.cmake):
    a new commit recompiles that one file and nothing else. */
namespace product::build
{
extern const char* const version;
extern const char* const number;
extern const char* const revision;

/** "Orvo PL-7 1.0.0, build 483 (b6a4049)": the name, version and build. */
std::string aboutText();
} // namespace product::build
