#pragma once

#include "engine/timing/WideInteger.h"

#include <cstdint>

/*  A musical position as an exact straight line over whole samples.

    Between two re-anchorings the host-following clock's position is a line:
    position(s) = (base + s x step) x 2^power / denominator, with integer base,
    step and denominator. Keeping it in that form means a position is never
    accumulated in floating point; it is computed exactly and rounded once.

    Rounding one position costs a wide division. A block needs a position for
    every sample, so a Cursor keeps the exact quotient and remainder of the
    current sample and steps both by the per-sample increment: only additions,
    and every value it yields is bit-identical to PositionLine::at.

    Host values that do not fit the fixed-size arithmetic (absurd tempos,
    denormal anchors, loop offsets wider than 127 bits) make the line inexact:
    it then evaluates the same formula in doubles. */
namespace qv::hostfollowing
{
/** The loops taken since the anchor: an exact dyadic sum of loop lengths,
    shadowed by a double for when it stops fitting. */
class LoopOffset
{
public:
    void clear() noexcept { *this = {}; }
    /** Adds end - start exactly (the caller guarantees end > start). */
    void add (double loopStart, double loopEnd) noexcept;

    bool isZero() const noexcept { return mantissa == 0 && exact; }
    bool isExact() const noexcept { return exact; }
    logicgrid::UInt128 getMantissa() const noexcept { return mantissa; }
    int getExponent() const noexcept { return exponent; }
    double asDouble() const noexcept { return approximate; }

private:
    logicgrid::UInt128 mantissa = 0;
    int exponent = 0;
    bool exact = true;
    double approximate = 0.0;
};

class PositionLine
{
public:
    /** -40 + s x tempoNumerator / (600000 x sampleRate): samples counted from
        position -40 at a tempo in 1/10000 BPM and a whole-number rate. */
    static PositionLine wholeSample (std::int64_t tempoNumerator, std::int64_t sampleRate) noexcept;

    /** anchor + s x tempo / (60 x sampleRate) - loop offset, with every
        double taken exactly. */
    static PositionLine anchored (double anchor, double tempo, double sampleRate,
                                  const LoopOffset& offset) noexcept;

    bool isExact() const noexcept { return exact; }

    /** The position at sample s, rounded once to the nearest double. */
    double at (std::int64_t s) const noexcept;

    /** Walks the line sample by sample without dividing. */
    class Cursor
    {
    public:
        /** The position at the current sample (identical to PositionLine::at). */
        double current() const noexcept;
        void step() noexcept;

    private:
        friend class PositionLine;
        const PositionLine* line = nullptr;
        logicgrid::BigU quotient, quotientStep; // two's complement floor quotient
        std::uint64_t remainder = 0, remainderStep = 0;
        int scale = 0;
        std::int64_t sample = 0;
    };

    Cursor cursorAt (std::int64_t s) const noexcept;

private:
    logicgrid::SignedBig numeratorAt (std::int64_t s) const noexcept;

    logicgrid::SignedBig base;
    logicgrid::BigU increment;
    std::uint64_t denominator = 1;
    int power = 0;
    bool exact = false;

    // The same line in doubles, for values the exact arithmetic cannot hold.
    double fallbackStart = 0.0, fallbackPerSample = 0.0, fallbackOffset = 0.0;
};
} // namespace qv::hostfollowing
