#pragma once

#include <cstdint>

namespace qv::matrix
{
/** One routed cell of the matrix: its row, its column and its depths in pin
    sets A and B. */
struct Route
{
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    float amountA = 0.0f;
    float amountB = 0.0f;
};
} // namespace qv::matrix
