/*
 * Builds and evaluates exact position lines. LoopOffset keeps a dyadic sum of loop lengths. The
 * two factories turn doubles into an integer base, increment, denominator and power. at divides
 * once per sample, and a Cursor walks samples by adding a precomputed quotient step and remainder
 * step. Input that would exceed the fixed-width arithmetic leaves a line or offset inexact, and
 * evaluation then uses the double fallback fields that each factory fills first. A Cursor keeps a
 * pointer to its line, so the line must outlive it.
 */
#include "engine/timing/PositionLine.h"

#include <algorithm>
#include <cmath>

namespace qv::hostfollowing
{
using logicgrid::BigU;
using logicgrid::Int128;
using logicgrid::UInt128;
using logicgrid::Dyadic;
using logicgrid::SignedBig;

namespace
{
// Widest numerator a line may hold so that, widened for a cursor (at most
// 56 + 64 bits) and stepped by any 64-bit sample count, it stays inside the
// 512-bit two's complement range with room to spare.
constexpr int widestNumerator = 370;

int bitLength (std::uint64_t value) noexcept
{
    // The zero check is needed because __builtin_clzll is undefined for zero; otherwise 5 gives 3.
    return value == 0 ? 0 : 64 - __builtin_clzll (value);
}

int bitLength (UInt128 value) noexcept
{
    const auto high = (std::uint64_t) (value >> 64);
    return high != 0 ? 64 + bitLength (high) : bitLength ((std::uint64_t) value);
}

SignedBig fromDyadicMantissa (std::int64_t mantissa) noexcept
{
    return SignedBig::fromInt64 (mantissa);
}
} // namespace

//==============================================================================
void LoopOffset::add (double loopStart, double loopEnd) noexcept
{
    // The double shadow is updated before any early return, so asDouble keeps tracking even after
    // exactness is lost.
    approximate += loopEnd - loopStart;
    if (! exact)
        return;

    const auto start = Dyadic::fromDouble (loopStart);
    const auto end = Dyadic::fromDouble (loopEnd);

    // The lowest exponent among the non-zero terms; a zero operand borrows the other's exponent so
    // it cannot pull the common exponent down.
    int lowest = std::min (start.isZero() ? end.exponent : start.exponent,
                           end.isZero() ? start.exponent : end.exponent);
    if (mantissa != 0)
        lowest = std::min (lowest, exponent);

    const int highest = std::max ({ start.exponent, end.exponent, mantissa != 0 ? exponent : lowest });
    // Terms more than 200 bits apart in exponent would need a sum wider than the big integers are
    // allowed to grow.
    if (highest - lowest > 200)
    {
        exact = false;
        return;
    }

    SignedBig sum;
    if (mantissa != 0)
        sum += SignedBig { BigU::fromU128 (mantissa), false }.shiftedLeft (exponent - lowest);
    if (! end.isZero())
        sum += fromDyadicMantissa (end.mantissa).shiftedLeft (end.exponent - lowest);
    if (! start.isZero())
        sum += -fromDyadicMantissa (start.mantissa).shiftedLeft (start.exponent - lowest);

    // Keep the mantissa odd so that it stays as narrow as the value allows.
    int zeros = 0;
    // Counts trailing zero bits so they can be moved into the exponent.
    while (! sum.magnitude.isZero() && ! sum.magnitude.bit (zeros))
        ++zeros;

    // A negative sum, or one still wider than 127 bits once its trailing zeros are dropped, cannot
    // be stored in the unsigned 128-bit mantissa.
    if (sum.negative || sum.magnitude.bitLength() - zeros > 127)
    {
        exact = false;
        return;
    }

    BigU reduced;
    // The division is split because a 64-bit divisor can carry a shift of at most 63.
    sum.magnitude.divideBy (std::uint64_t { 1 } << std::min (zeros, 63), reduced);
    if (zeros > 63)
    {
        BigU further;
        reduced.divideBy (std::uint64_t { 1 } << (zeros - 63), further);
        reduced = further;
    }
    mantissa = ((UInt128) reduced.bitsFrom (64) << 64) | reduced.lowLimb();
    // A zero sum gets exponent 0, the same state as a cleared offset.
    exponent = mantissa == 0 ? 0 : lowest + zeros;
}

//==============================================================================
PositionLine PositionLine::wholeSample (std::int64_t tempoNumerator, std::int64_t sampleRate) noexcept
{
    PositionLine line;
    // The base is -40 x 600000 x rate. At 48 kHz and 120 BPM (numerator 1200000), sample 48000
    // gives -40 + 48000 x 1200000 / (600000 x 48000) = -38.
    line.base = SignedBig::fromInt128 (-(Int128) 24000000 * sampleRate);
    line.increment = BigU ((std::uint64_t) tempoNumerator);
    line.denominator = (std::uint64_t) 600000 * (std::uint64_t) sampleRate;
    line.power = 0;
    line.exact = true;

    line.fallbackStart = -40.0;
    line.fallbackPerSample = (double) tempoNumerator / (600000.0 * (double) sampleRate);
    return line;
}

PositionLine PositionLine::anchored (double anchor, double tempo, double sampleRate,
                                     const LoopOffset& offset) noexcept
{
    PositionLine line;
    line.fallbackStart = anchor;
    line.fallbackPerSample = tempo / (60.0 * sampleRate);
    // The fallback fields are set before any check, so every early return still yields a usable
    // inexact line.
    line.fallbackOffset = offset.asDouble();

    if (! std::isfinite (anchor) || ! std::isfinite (tempo) || ! std::isfinite (sampleRate)
        || tempo <= 0.0 || sampleRate <= 0.0 || ! offset.isExact())
        return line;

    const auto a = Dyadic::fromDouble (anchor);
    const auto t = Dyadic::fromDouble (tempo);
    const auto r = Dyadic::fromDouble (sampleRate);
    // Every term is put over d x 2^r.exponent: the anchor's numerator is a.mantissa x d at
    // exponent a.exponent + r.exponent, and the step's is t.mantissa at t.exponent.
    const auto d = (std::uint64_t) 60 * (std::uint64_t) r.mantissa;

    // Common exponent of the three terms over the denominator 60 x rate mantissa.
    const bool hasOffset = offset.getMantissa() != 0;
    int lowest = t.exponent;
    if (! a.isZero())
        lowest = std::min (lowest, a.exponent + r.exponent);
    if (hasOffset)
        lowest = std::min (lowest, offset.getExponent() + r.exponent);

    const int anchorShift = a.exponent + r.exponent - lowest;
    const int tempoShift = t.exponent - lowest;
    const int offsetShift = offset.getExponent() + r.exponent - lowest;

    // Estimates each term's width: 53 for a double mantissa, and 63 more in stepBits for the
    // largest sample count it is multiplied by.
    const int anchorBits = a.isZero() ? 0 : 53 + bitLength (d) + anchorShift;
    const int offsetBits = hasOffset ? bitLength (offset.getMantissa()) + bitLength (d) + offsetShift : 0;
    const int stepBits = 53 + tempoShift + 63;
    // Two spare bits cover the sign and the carry of adding the terms.
    if (std::max ({ anchorBits, offsetBits, stepBits }) + 2 > widestNumerator)
        return line;

    if (! a.isZero())
        line.base += fromDyadicMantissa (a.mantissa).timesSmall (d).shiftedLeft (anchorShift);
    if (hasOffset)
        line.base += -SignedBig { BigU::fromU128 (offset.getMantissa()).timesSmall (d), false }.shiftedLeft (offsetShift);

    line.increment = BigU ((std::uint64_t) t.mantissa).shiftedLeft (tempoShift);
    line.denominator = d;
    // Shifting the numerators down to the lowest exponent leaves this power to scale the quotient
    // back.
    line.power = lowest - r.exponent;
    line.exact = true;
    return line;
}

SignedBig PositionLine::numeratorAt (std::int64_t s) const noexcept
{
    auto numerator = base;
    // Negating in unsigned arithmetic keeps the most negative int64 sample defined.
    const auto magnitude = s < 0 ? (std::uint64_t) 0 - (std::uint64_t) s : (std::uint64_t) s;
    numerator += SignedBig { increment.timesSmall (magnitude), s < 0 && magnitude != 0 };
    return numerator;
}

double PositionLine::at (std::int64_t s) const noexcept
{
    if (! exact)
        return fallbackStart + (double) s * fallbackPerSample - fallbackOffset;

    const auto numerator = numeratorAt (s);
    return logicgrid::roundedOnce (numerator.magnitude, denominator, power, numerator.negative);
}

//==============================================================================
PositionLine::Cursor PositionLine::cursorAt (std::int64_t s) const noexcept
{
    Cursor cursor;
    cursor.line = this;
    cursor.sample = s;
    if (! exact)
        return cursor;

    // Widened so that every non-zero position has at least 56 quotient bits.
    cursor.scale = 56 + bitLength (denominator);

    const auto numerator = numeratorAt (s);
    BigU quotient;
    // Shifting by scale before dividing lets the quotient carry fraction bits, and the remainder
    // holds the rest of the exact value.
    const auto remainder = numerator.magnitude.shiftedLeft (cursor.scale).divideBy (denominator, quotient);
    if (numerator.negative)
    {
        // Floor division of a negative value, held in two's complement.
        if (remainder != 0)
            quotient += BigU (1);
        cursor.quotient = quotient.negated();
        cursor.remainder = remainder != 0 ? denominator - remainder : 0;
    }
    else
    {
        cursor.quotient = quotient;
        cursor.remainder = remainder;
    }

    // The per-sample increment is split the same way, so step only adds and never divides.
    cursor.remainderStep = increment.shiftedLeft (cursor.scale).divideBy (denominator, cursor.quotientStep);
    return cursor;
}

double PositionLine::Cursor::current() const noexcept
{
    if (! line->exact)
        return line->at (sample);

    // line->power - scale undoes the widening shift, so the rounding matches at.
    if (! quotient.isNegativeTwosComplement())
        return logicgrid::roundQuotient (quotient, remainder != 0, line->power - scale, false);

    // value = q + r / d with q < 0: its magnitude is (-q - 1) + (d - r) / d when r > 0.
    BigU magnitude = quotient.negated();
    if (remainder != 0)
        magnitude -= BigU (1);
    return logicgrid::roundQuotient (magnitude, remainder != 0, line->power - scale, true);
}

void PositionLine::Cursor::step() noexcept
{
    ++sample;
    if (! line->exact)
        return;

    quotient += quotientStep;
    remainder += remainderStep;
    // Both remainders are below the denominator, so their sum is below twice it and one
    // subtraction suffices.
    if (remainder >= line->denominator)
    {
        remainder -= line->denominator;
        quotient += BigU (1);
    }
}
} // namespace qv::hostfollowing
