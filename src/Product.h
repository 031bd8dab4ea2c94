#pragma once

/*  The maker's and the instrument's names as the program shows them, files
    its folders under and starts its diagnostics with. The build settings in
    CMakeLists.txt (COMPANY_NAME, PRODUCT_NAME) name the plug-in bundles the
    same; the two must agree. Beside them, the highest sample rate the
    instrument plays at, which the processor and the patched plug-in
    wrappers both hold a host to. */

namespace product
{
inline constexpr const char* maker = "Quorvane";
inline constexpr const char* name = "Orvo PL-7";

/*  The strings, the effects' lines and their transforms grow with the rate:
    a host's 10 MHz took gigabytes to prepare. */
inline constexpr double highestSampleRate = 384000.0;
} // namespace product
