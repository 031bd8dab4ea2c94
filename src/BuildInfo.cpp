#include "BuildInfo.h"

#include "Product.h"

namespace product::build
{
// version, number and revision are defined in the build folder's
// BuildValues.cpp, written when the build is configured.

std::string aboutText()
{
    return std::string (name) + " " + version + ", build " + number + " (" + revision + ")";
}
} // namespace product::build
