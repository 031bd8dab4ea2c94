#pragma once

/*  The maker's and the instrument's names as the program shows them, files
    its folders under and starts its diagnostics with. The build settings in
    CMakeLists.txt (COMPANY_NAME, PRODUCT_NAME) name the plug-in bundles the
    same; the two must agree. */

namespace product
{
inline constexpr const char* maker = "Quorvane";
inline constexpr const char* name = "Orvo PL-7";
} // namespace product
