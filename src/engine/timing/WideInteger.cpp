/*
 * Implements 512-bit unsigned arithmetic on eight 64-bit limbs, lowest first, and a
 * sign-and-magnitude type built on it. It also converts exactly between doubles and these
 * integers. roundedOnce widens a wide numerator, divides it by a 64-bit denominator and hands the
 * quotient, with a sticky flag for the remainder, to roundQuotient, so the result is rounded only
 * once. Dyadic and tenThousandths go the other way and split a double into its exact mantissa and
 * exponent.
 */
#include "engine/timing/WideInteger.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::logicgrid
{
BigU BigU::fromU128 (UInt128 value) noexcept
{
    BigU result;
    result.limbs[0] = (std::uint64_t) value;
    result.limbs[1] = (std::uint64_t) (value >> 64);
    return result;
}

bool BigU::isZero() const noexcept
{
    for (auto limb : limbs)
        if (limb != 0)
            return false;
    return true;
}

int BigU::bitLength() const noexcept
{
    for (int i = limbCount - 1; i >= 0; --i)
        if (limbs[(size_t) i] != 0)
            return 64 * i + 64 - __builtin_clzll (limbs[(size_t) i]);
    return 0;
}

bool BigU::bit (int index) const noexcept
{
    if (index < 0 || index >= bitCount)
        return false;
    return ((limbs[(size_t) (index / 64)] >> (index % 64)) & 1u) != 0;
}

bool BigU::anyBitBelow (int index) const noexcept
{
    if (index <= 0)
        return false;
    if (index >= bitCount)
        return ! isZero();
    const int whole = index / 64;
    for (int i = 0; i < whole; ++i)
        if (limbs[(size_t) i] != 0)
            return true;
    const int rest = index % 64;
    // The mask keeps the low rest bits of the limb that holds bit index; when rest is 0, the whole
    // limbs already cover every bit.
    return rest != 0 && (limbs[(size_t) whole] & ((std::uint64_t { 1 } << rest) - 1)) != 0;
}

std::uint64_t BigU::bitsFrom (int index) const noexcept
{
    if (index < 0 || index >= bitCount)
        return 0;
    const int limb = index / 64;
    const int offset = index % 64;
    std::uint64_t result = limbs[(size_t) limb] >> offset;
    // The next limb fills the top offset bits. Offset 0 is skipped because a shift by 64 is
    // undefined, and bits past the top limb read as 0.
    if (offset != 0 && limb + 1 < limbCount)
        result |= limbs[(size_t) limb + 1] << (64 - offset);
    return result;
}

BigU& BigU::operator+= (const BigU& other) noexcept
{
    unsigned carry = 0;
    for (size_t i = 0; i < limbCount; ++i)
    {
        // A limb sum plus carry fits in 128 bits, and its upper half is the carry of 0 or 1. A
        // carry out of the top limb is dropped, so the sum wraps modulo 2^512.
        const auto sum = (UInt128) limbs[i] + other.limbs[i] + carry;
        limbs[i] = (std::uint64_t) sum;
        carry = (unsigned) (sum >> 64);
    }
    return *this;
}

BigU& BigU::operator-= (const BigU& other) noexcept
{
    unsigned borrow = 0;
    for (size_t i = 0; i < limbCount; ++i)
    {
        const auto subtrahend = (UInt128) other.limbs[i] + borrow;
        // A borrow is taken when the limb is below the subtrahend plus the incoming borrow; the
        // low 64 bits of the wrapped difference are still the right limb.
        borrow = (UInt128) limbs[i] < subtrahend ? 1u : 0u;
        limbs[i] = (std::uint64_t) ((UInt128) limbs[i] - subtrahend);
    }
    return *this;
}

BigU operator+ (BigU a, const BigU& b) noexcept { return a += b; }
BigU operator- (BigU a, const BigU& b) noexcept { return a -= b; }

BigU BigU::shiftedLeft (int bits) const noexcept
{
    BigU result;
    // A negative shift returns the value unchanged, and a shift of 512 or more gives zero.
    if (bits < 0 || bits >= bitCount)
        return bits < 0 ? *this : result;
    const int whole = bits / 64;
    const int offset = bits % 64;
    // Goes from the top down, so each result limb takes its source limb shifted plus the spill
    // from the limb below; limbs under whole stay zero.
    for (int i = limbCount - 1; i >= whole; --i)
    {
        std::uint64_t value = limbs[(size_t) (i - whole)] << offset;
        if (offset != 0 && i - whole - 1 >= 0)
            value |= limbs[(size_t) (i - whole - 1)] >> (64 - offset);
        result.limbs[(size_t) i] = value;
    }
    return result;
}

BigU BigU::timesSmall (std::uint64_t factor) const noexcept
{
    BigU result;
    std::uint64_t carry = 0;
    for (size_t i = 0; i < limbCount; ++i)
    {
        // The largest product plus carry is (2^64-1)^2 + 2^64-1, which is below 2^128; a carry
        // past the top limb is lost.
        const auto product = (UInt128) limbs[i] * factor + carry;
        result.limbs[i] = (std::uint64_t) product;
        carry = (std::uint64_t) (product >> 64);
    }
    return result;
}

BigU BigU::negated() const noexcept
{
    BigU result;
    return result -= *this;
}

std::uint64_t BigU::divideBy (std::uint64_t divisor, BigU& quotient) const noexcept
{
    UInt128 remainder = 0;
    for (int i = limbCount - 1; i >= 0; --i)
    {
        // This is long division from the top limb down. The remainder stays below a 64-bit
        // divisor, so remainder x 2^64 + limb fits in 128 bits.
        const auto current = (remainder << 64) | limbs[(size_t) i];
        quotient.limbs[(size_t) i] = (std::uint64_t) (current / divisor);
        remainder = current % divisor;
    }
    return (std::uint64_t) remainder;
}

int compare (const BigU& a, const BigU& b) noexcept
{
    for (int i = BigU::limbCount - 1; i >= 0; --i)
        if (a.limbs[(size_t) i] != b.limbs[(size_t) i])
            return a.limbs[(size_t) i] < b.limbs[(size_t) i] ? -1 : 1;
    return 0;
}

//==============================================================================
SignedBig SignedBig::fromInt64 (std::int64_t value) noexcept
{
    return fromInt128 (value);
}

SignedBig SignedBig::fromInt128 (Int128 value) noexcept
{
    SignedBig result;
    result.negative = value < 0;
    // Negating in unsigned arithmetic is defined for the most negative value too.
    const auto bits = (UInt128) value;
    result.magnitude = BigU::fromU128 (result.negative ? ~bits + 1 : bits);
    return result;
}

SignedBig& SignedBig::operator+= (const SignedBig& other) noexcept
{
    // With like signs the magnitudes add. With unlike signs the larger magnitude gives the sign
    // and the smaller is subtracted: 5 + (-8) takes 8 - 5 = 3, negative.
    if (negative == other.negative)
    {
        magnitude += other.magnitude;
    }
    else if (compare (magnitude, other.magnitude) >= 0)
    {
        magnitude -= other.magnitude;
    }
    else
    {
        magnitude = other.magnitude - magnitude;
        negative = other.negative;
    }
    // Keeps zero non-negative, for example after -5 + 5.
    if (magnitude.isZero())
        negative = false;
    return *this;
}

SignedBig SignedBig::operator-() const noexcept
{
    SignedBig result = *this;
    result.negative = ! negative && ! magnitude.isZero();
    return result;
}

SignedBig SignedBig::timesSmall (std::uint64_t factor) const noexcept
{
    SignedBig result { magnitude.timesSmall (factor), negative };
    if (result.magnitude.isZero())
        result.negative = false;
    return result;
}

SignedBig SignedBig::shiftedLeft (int bits) const noexcept
{
    return { magnitude.shiftedLeft (bits), negative };
}

//==============================================================================
double roundQuotient (const BigU& quotient, bool sticky, int power, bool negative) noexcept
{
    const int length = quotient.bitLength();
    if (length == 0)
        return 0.0;

    // Take the top 55 significant bits; everything below them joins the sticky flag.
    std::uint64_t top55;
    int exponent;
    // A short quotient is shifted up to exactly 55 bits and the exponent is lowered to match;
    // nothing is dropped, so sticky stays as given.
    if (length <= 55)
    {
        top55 = quotient.lowLimb() << (55 - length);
        exponent = power - (55 - length);
    }
    else
    {
        // A long quotient keeps its top 55 bits. For example, length 60 gives shift 5, which keeps
        // bits 5..59 and folds bits 0..4 into sticky.
        const int shift = length - 55;
        top55 = quotient.bitsFrom (shift) & ((std::uint64_t { 1 } << 55) - 1);
        sticky = sticky || quotient.anyBitBelow (shift);
        exponent = power + shift;
    }

    // The 55 bits are the 53 kept bits, a half bit and one lower bit. The value rounds up when
    // both are set. It also rounds up on the half bit alone when sticky or an odd kept value
    // breaks the tie to even: kept 6 with extra 2 and no sticky stays 6, while kept 7 becomes 8.
    std::uint64_t kept = top55 >> 2;
    const auto extra = top55 & 3u;
    if (extra == 3u || (extra == 2u && (sticky || (kept & 1u) != 0)))
        ++kept;

    // The + 2 puts back the two bits dropped from top55.
    const double magnitude = std::ldexp ((double) kept, exponent + 2);
    return negative ? -magnitude : magnitude;
}

double roundedOnce (const BigU& numerator, std::uint64_t denominator, int power, bool negative) noexcept
{
    if (numerator.isZero() || denominator == 0)
        return 0.0;

    // Widen the numerator so that the quotient carries at least 56 significant bits.
    const int denominatorLength = 64 - __builtin_clzll (denominator);
    // The quotient has at least numerator length minus denominator length bits. Widening to
    // denominatorLength + 56 therefore leaves at least 56 bits, and power - widen keeps the value
    // the same.
    const int widen = std::max (0, denominatorLength + 56 - numerator.bitLength());
    BigU quotient;
    // A non-zero remainder means there are bits below the quotient, which roundQuotient treats as
    // sticky.
    const auto remainder = numerator.shiftedLeft (widen).divideBy (denominator, quotient);
    return roundQuotient (quotient, remainder != 0, power - widen, negative);
}

namespace
{
double toDouble (const BigU& value) noexcept
{
    // Up to 64 bits, the built-in conversion rounds once; wider values go through roundQuotient
    // with power 0.
    if (value.bitLength() <= 64)
        return (double) value.lowLimb();
    return roundQuotient (value, false, 0, false);
}
} // namespace

double floorDivided (const SignedBig& value, std::uint64_t divisor) noexcept
{
    BigU quotient;
    const auto remainder = value.magnitude.divideBy (divisor, quotient);
    if (! value.negative)
        return toDouble (quotient);
    // A negative value with a remainder floors away from zero: -7 / 2 gives quotient 3, remainder
    // 1, so -4.
    return -(toDouble (quotient) + (remainder != 0 ? 1.0 : 0.0));
}

double ceilDivided (const SignedBig& value, std::uint64_t divisor) noexcept
{
    BigU quotient;
    const auto remainder = value.magnitude.divideBy (divisor, quotient);
    if (value.negative)
        return -toDouble (quotient);
    // A positive value with a remainder rounds up, so 7 / 2 gives 4. A negative value truncates
    // toward zero, which is its ceiling.
    return toDouble (quotient) + (remainder != 0 ? 1.0 : 0.0);
}

//==============================================================================
Dyadic Dyadic::fromDouble (double value) noexcept
{
    if (value == 0.0 || ! std::isfinite (value))
        return {};

    int exponent = 0;
    // frexp gives a fraction in [0.5, 1), so scaling it by 2^53 gives an exact integer mantissa,
    // and the exponent drops by 53.
    const double fraction = std::frexp (value, &exponent);
    auto mantissa = (std::int64_t) std::ldexp (fraction, 53);
    exponent -= 53;
    // Dividing out the trailing zeros makes the mantissa odd. Example: 3.0 gives 3 x 2^51 with
    // exponent -51, which reduces to 3 x 2^0.
    const int zeros = __builtin_ctzll ((std::uint64_t) (mantissa < 0 ? -mantissa : mantissa));
    return { mantissa / (std::int64_t { 1 } << zeros), exponent + zeros };
}

bool tenThousandths (double value, std::int64_t& result) noexcept
{
    // 2^62 / 10000 is about 4.6e14: anything larger cannot fit, and the
    // bound keeps every product below within 128 bits.
    if (! std::isfinite (value) || std::abs (value) >= 4.6e14)
        return false;

    const auto exact = Dyadic::fromDouble (value);
    // The mantissa has at most 53 bits, so times 10000 it stays below 2^67 and fits in Int128.
    const Int128 scaled = (Int128) exact.mantissa * 10000;
    constexpr Int128 limit = (Int128) 1 << 62;

    Int128 rounded;
    if (exact.exponent >= 0)
    {
        rounded = scaled * ((Int128) 1 << exact.exponent);
    }
    else if (-exact.exponent > 90)
    {
        rounded = 0; // |value x 10000| is far below one half
    }
    else
    {
        // Example: 0.75 is 3 x 2^-2, so (30000 + 2) >> 2 = 7500.
        const int shift = -exact.exponent;
        // Halves up: add one half, then floor (an arithmetic shift floors).
        rounded = (scaled + ((Int128) 1 << (shift - 1))) >> shift;
    }

    if (rounded >= limit || rounded <= -limit)
        return false;
    result = (std::int64_t) rounded;
    return true;
}
} // namespace qv::logicgrid
