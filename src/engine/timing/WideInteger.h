#pragma once

#include <array>
#include <cstdint>

/*  Fixed-size wide integers for exact timeline arithmetic.

    Musical positions on a host timeline are rational numbers: a tempo and a
    sample rate are doubles (dyadic fractions), and a position is an anchor
    plus a sample count times tempo over sample rate. Products of a few such
    values need well over 64 bits, so they are held in a 512-bit unsigned
    integer with a fixed layout: no allocation, cheap enough for the audio
    thread, and large enough for every sane host value. Values that would not
    fit are detected by the callers (through bitLength) and take a floating
    point path instead.

    Signed quantities are either a magnitude with a sign flag, or, where a
    value has to step across zero, the two's complement modulo 2^512. */
namespace qv::logicgrid
{
// 128-bit integers are a compiler extension on the targets we build for.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

class BigU
{
public:
    static constexpr int limbCount = 8;
    static constexpr int bitCount = 64 * limbCount;

    constexpr BigU() noexcept = default;
    constexpr BigU (std::uint64_t value) noexcept : limbs { value } {}

    static BigU fromU128 (UInt128 value) noexcept;

    bool isZero() const noexcept;
    /** Index of the highest set bit plus one; 0 for zero. */
    int bitLength() const noexcept;
    bool bit (int index) const noexcept;
    /** True when any of the bits below index is set. */
    bool anyBitBelow (int index) const noexcept;
    /** The 64 bits starting at bit index (bits past the top read as 0). */
    std::uint64_t bitsFrom (int index) const noexcept;
    std::uint64_t lowLimb() const noexcept { return limbs[0]; }

    /** Wrapping arithmetic modulo 2^512. */
    BigU& operator+= (const BigU& other) noexcept;
    BigU& operator-= (const BigU& other) noexcept;
    BigU shiftedLeft (int bits) const noexcept;
    BigU timesSmall (std::uint64_t factor) const noexcept;
    BigU negated() const noexcept;
    /** The top bit, read as the sign of a two's complement value. */
    bool isNegativeTwosComplement() const noexcept { return (limbs[limbCount - 1] >> 63) != 0; }

    /** Divides by a non-zero divisor; returns the remainder. */
    std::uint64_t divideBy (std::uint64_t divisor, BigU& quotient) const noexcept;

    friend int compare (const BigU& a, const BigU& b) noexcept;
    friend bool operator== (const BigU& a, const BigU& b) noexcept { return compare (a, b) == 0; }
    friend bool operator!= (const BigU& a, const BigU& b) noexcept { return compare (a, b) != 0; }
    friend bool operator< (const BigU& a, const BigU& b) noexcept { return compare (a, b) < 0; }

private:
    std::array<std::uint64_t, limbCount> limbs {};
};

BigU operator+ (BigU a, const BigU& b) noexcept;
BigU operator- (BigU a, const BigU& b) noexcept;

/** A signed wide value as a magnitude and a sign; zero is never negative. */
struct SignedBig
{
    BigU magnitude;
    bool negative = false;

    static SignedBig fromInt64 (std::int64_t value) noexcept;
    static SignedBig fromInt128 (Int128 value) noexcept;
    SignedBig& operator+= (const SignedBig& other) noexcept;
    SignedBig operator-() const noexcept;
    SignedBig timesSmall (std::uint64_t factor) const noexcept;
    SignedBig shiftedLeft (int bits) const noexcept;
    int bitLength() const noexcept { return magnitude.bitLength(); }
};

/** Rounds a quotient that already carries at least 55 significant bits to the
    nearest double (ties to even), scaled by 2^power. sticky says that some
    part below the quotient's last bit is non-zero. */
double roundQuotient (const BigU& quotient, bool sticky, int power, bool negative) noexcept;

/** numerator / denominator x 2^power, with the given sign, rounded once to the
    nearest double (ties to even). A zero numerator gives 0. */
double roundedOnce (const BigU& numerator, std::uint64_t denominator, int power, bool negative) noexcept;

/** floor (value / divisor) and ceil (value / divisor) of a signed wide value,
    returned as doubles (exact while they stay below 2^53). */
double floorDivided (const SignedBig& value, std::uint64_t divisor) noexcept;
double ceilDivided (const SignedBig& value, std::uint64_t divisor) noexcept;

/** An exact dyadic fraction: mantissa x 2^exponent with an odd mantissa (or 0). */
struct Dyadic
{
    std::int64_t mantissa = 0;
    int exponent = 0;

    /** Exact for every finite double. */
    static Dyadic fromDouble (double value) noexcept;
    bool isZero() const noexcept { return mantissa == 0; }
};

/** round (value x 10000), halves rounded up, computed exactly; false when the
    result does not fit below 2^62 or the value is not finite. */
bool tenThousandths (double value, std::int64_t& result) noexcept;
} // namespace qv::logicgrid
