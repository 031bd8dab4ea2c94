/*
 * Follows a host transport block by block and reports what each block did: stopped, started,
 * continuing, jumped, tempo changed or realigned. buffer() first catches up on the last block's
 * samples through samplesUntilWrap() and advance(), wrapping at each loop end. It then compares
 * the host's tick and sample position with the clock's own, re-anchors the position line where
 * they part, and stores the block's loop points and length for the next call. When the tempo is a
 * whole number of ten-thousandths of a beat per minute and the rate is a whole number, a host on
 * the grid is followed in exact integer arithmetic. That grid is whole samples counted from
 * position -40. prepare() or reset() must come before the first block.
 */
#include "engine/timing/HostFollowingClock.h"

#include <algorithm>
#include <cmath>

namespace qv::hostfollowing
{
using logicgrid::BigU;
using logicgrid::Int128;
using logicgrid::Dyadic;
using logicgrid::SignedBig;

namespace
{
// One tick in quarter notes; originTicks shows 40 quarter notes are 614400 ticks, so there are
// 15360 ticks to the quarter note.
constexpr double tickLength = 1.0 / Clock::ticksPerQuarterNote;
constexpr double originTicks = 614400.0; // 40 quarter notes
constexpr double lowestExactTempo = 5e-5;
constexpr double highestExactTempo = 1e9;
// Keeps tempo numerators below 2^60 so the products the wide integers form from them stay bounded.
constexpr std::int64_t widestTempoNumerator = std::int64_t { 1 } << 60;

// NaN gives 0, and values past ±9.2e18 (just inside ±2^63) clamp, so the cast below never sees a
// value out of range.
std::int64_t saturatingInt64 (double value) noexcept
{
    if (! (value == value))
        return 0;
    if (value >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return (std::int64_t) value;
}

/** round (tempo x 10000) when the tempo is inside the range the exact paths handle. */
bool exactTempoNumerator (double bpm, std::int64_t& numerator) noexcept
{
    if (! (bpm >= lowestExactTempo && bpm < highestExactTempo))
        return false;
    return logicgrid::tenThousandths (bpm, numerator) && numerator > 0 && numerator < widestTempoNumerator;
}

// Accepts only a positive whole rate up to 10 MHz: 44100 passes, 44100.5 fails.
bool wholeNumberRate (double rate, std::int64_t& whole) noexcept
{
    if (! (rate > 0.0 && rate <= 10000000.0) || rate != std::floor (rate))
        return false;
    whole = (std::int64_t) rate;
    return true;
}

// Rounds to the nearest tick, halves upward: 1.0 quarter notes gives tick 15360.
double hostTickOf (double position) noexcept
{
    return std::floor (position * Clock::ticksPerQuarterNote + 0.5);
}

/** floor (value / 2^shift) of a signed wide value, saturated to 64 bits. */
std::int64_t floorShifted (const SignedBig& value, BigU quotient, bool inexact, int shift) noexcept
{
    bool remainderSeen = inexact;
    while (shift > 0)
    {
        const int step = std::min (shift, 63);
        BigU next;
        remainderSeen = quotient.divideBy (std::uint64_t { 1 } << step, next) != 0 || remainderSeen;
        quotient = next;
        shift -= step;
    }
    if (quotient.bitLength() > 62)
        return value.negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    const auto magnitude = (std::int64_t) quotient.lowLimb();
    return value.negative ? -magnitude - (remainderSeen ? 1 : 0) : magnitude;
}
} // namespace

//==============================================================================
HostBuffer HostBuffer::fromPosition (const juce::AudioPlayHead::PositionInfo& info, int blockLength) noexcept
{
    // A missing tempo falls back to 0, which buffer() treats as a stopped transport. Loop points
    // are left as they are when the host gives none.
    HostBuffer host;
    host.playing = info.getIsPlaying();
    if (const auto samples = info.getTimeInSamples())
    {
        host.samplePositionValid = true;
        host.samplePosition = *samples;
    }
    host.blockLength = blockLength;
    host.tempo = info.getBpm().orFallback (0.0);
    host.position = info.getPpqPosition().orFallback (0.0);
    host.looping = info.getIsLooping();
    if (const auto loop = info.getLoopPoints())
    {
        host.loopStart = loop->ppqStart;
        host.loopEnd = loop->ppqEnd;
    }
    return host;
}

//==============================================================================
void Clock::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void Clock::reset() noexcept
{
    // leftGrid is cleared too, so after a stop the grid may be followed again.
    initialised = false;
    wrapped = false;
    pendingSamples = 0;
    looping = false;
    onGridKnown = false;
    onGrid = false;
    leftGrid = false;
    wholeSampleMode = false;
    loopOffset.clear();
}

// Samples from position -40 to position: floor((p + 40) × 60 × rate / bpm). With bpm = numerator /
// 10000 the factor becomes 600000 × rate / numerator. At 120 BPM and 48000 Hz, position 0 gives 40
// × 600000 × 48000 / 1200000 = 960000.
std::int64_t Clock::sinceOf (double position, double bpm, double rate) noexcept
{
    std::int64_t numerator = 0, whole = 0;
    const bool exact = std::isfinite (position) && exactTempoNumerator (bpm, numerator) && wholeNumberRate (rate, whole);
    const auto p = Dyadic::fromDouble (position);
    if (! exact || p.exponent > 200 || p.exponent < -200)
    {
        // Where the numerator exists, the rounded tempo is used here, so this path agrees with the
        // exact one.
        const double tempoUsed = exactTempoNumerator (bpm, numerator) ? (double) numerator / 10000.0 : bpm;
        return saturatingInt64 (std::floor ((position + 40.0) * 60.0 * rate / tempoUsed));
    }

    // (p + 40) x 600000 x rate / numerator, with p + 40 held as x / 2^k.
    const int k = std::max (0, -p.exponent);
    // k makes p + 40 an integer over 2^k; the left shift is by max(exponent, 0).
    SignedBig x = SignedBig::fromInt64 (p.mantissa).shiftedLeft (p.exponent + k);
    x += SignedBig::fromInt64 (40).shiftedLeft (k);
    const auto scaled = x.timesSmall (600000).timesSmall ((std::uint64_t) whole);

    BigU quotient;
    const auto remainder = scaled.magnitude.divideBy ((std::uint64_t) numerator, quotient);
    return floorShifted (scaled, quotient, remainder != 0, k);
}

// Ticks since position -40, rounded up, less the origin's 614400 ticks. At 1200000 and 48000 Hz,
// sample 960000 gives 960000 × 0.64 = 614400, so position 0.
double Clock::ceilTicksAt (std::int64_t wholeSample) const noexcept
{
    // ticks = sample x numerator x 15360 / (600000 x rate) = sample x numerator x 16 / (625 x rate)
    const auto ticks = SignedBig::fromInt64 (wholeSample).timesSmall ((std::uint64_t) tempoNumerator).timesSmall (16);
    return logicgrid::ceilDivided (ticks, (std::uint64_t) 625 * (std::uint64_t) wholeRate) - originTicks;
}

// In whole-sample mode clockSample counts from the origin, so the line needs only the tempo and
// rate. Otherwise clockSample 0 is the anchor, and loopOffset carries the loops wrapped since.
void Clock::rebuildLine() noexcept
{
    if (wholeSampleMode)
        line = PositionLine::wholeSample (tempoNumerator, wholeRate);
    else
        line = PositionLine::anchored (anchorPosition, tempo, sampleRate, loopOffset);
}

double Clock::positionAt (std::int64_t sample) const noexcept
{
    return line.at (sample);
}

//==============================================================================
int Clock::samplesUntilWrap (int count) const noexcept
{
    if (! initialised || count <= 0 || ! looping)
        return count;

    if (wholeSampleMode)
    {
        if (clockSample < loopEndSample && loopEndSample - clockSample < count)
            return (int) (loopEndSample - clockSample);
        return count;
    }

    const double now = positionAt (clockSample);
    if (now >= loopEnd)
        return count;

    // Estimate from the tempo, then settle on the first sample at or past the loop end.
    const double estimate = std::ceil (sampleRate * (loopEnd - now) * 60.0 / tempo);
    std::int64_t h = clockSample + std::clamp (saturatingInt64 (estimate), std::int64_t { 1 }, (std::int64_t) count);
    while (h > clockSample + 1 && positionAt (h - 1) >= loopEnd)
        --h;
    while (h <= clockSample + count && positionAt (h) < loopEnd)
        ++h;
    return (int) std::min<std::int64_t> (h - clockSample, count);
}

bool Clock::advance (int count) noexcept
{
    if (count <= 0 || ! initialised)
        return false;

    // The crossing is judged before the clock moves. On a crossing, whole-sample mode steps both
    // counters back by the loop length, and otherwise loopOffset records the loop.
    bool crossed = false;
    if (looping)
    {
        if (wholeSampleMode)
            crossed = clockSample < loopEndSample && loopEndSample <= clockSample + count;
        else
            crossed = positionAt (clockSample) < loopEnd && loopEnd <= positionAt (clockSample + count);
    }

    clockSample += count;
    expectedHostSample += count;
    // The floor at zero covers counts larger than what is pending.
    pendingSamples = std::max (pendingSamples - count, 0);
    // Only a crossing that uses up the pending samples sets wrapped, and the next report carries
    // it.
    if (crossed && pendingSamples == 0)
        wrapped = true;

    if (crossed)
    {
        if (wholeSampleMode)
        {
            const auto loopLength = loopEndSample - loopStartSample;
            clockSample -= loopLength;
            expectedHostSample -= loopLength;
        }
        else
        {
            loopOffset.add (loopStart, loopEnd);
            rebuildLine();
        }
    }
    return crossed;
}

//==============================================================================
Report Clock::buffer (const HostBuffer& given) noexcept
{
    Report report;

    // A sample position farther than any transport goes is none: counted on
    // from there, the clock's sums of samples would pass the range of its integers.
    auto host = given;
    if (host.samplePositionValid && (host.samplePosition > farthestSample || host.samplePosition < -farthestSample))
        host.samplePositionValid = false;

    // A transport that is stopped, or gives nothing to follow, ends the timeline.
    if (! host.playing || ! (host.tempo > 0.0) || ! std::isfinite (host.tempo)
        || ! std::isfinite (host.position) || host.blockLength < 1)
    {
        reset();
        report.blockClass = stopped;
        return report;
    }

    // Catch up on what the last block did not advance, wrapping at its sample.
    while (initialised && pendingSamples > 0)
        advance (samplesUntilWrap (pendingSamples));

    // Without a sample position the sample is 0 and never matches, so ticks alone decide.
    const auto hostSample = host.samplePositionValid ? takenHostSample (host.samplePosition) : std::int64_t { 0 };
    const double hostTick = hostTickOf (host.position);

    bool reanchors = true;
    if (! initialised)
    {
        report.blockClass = started;
    }
    else
    {
        report.wrapped = wrapped;
        const bool wrappedBefore = wrapped;
        wrapped = false;

        const double expected = positionAt (clockSample);
        const bool sampleMatches = host.samplePositionValid && hostSample == expectedHostSample;
        const bool sampleDiffers = host.samplePositionValid && hostSample != expectedHostSample;
        const double expectedTick = wholeSampleMode ? ceilTicksAt (clockSample)
                                                    : std::ceil (expected * ticksPerQuarterNote);
        report.tickError = hostTick - expectedTick;
        // The expected tick is rounded up while the host rounds to nearest, so one below also
        // matches: expected 100.3 ticks ceils to 101, and a host at 100 gives an error of -1.
        const bool tickMatches = report.tickError == -1.0 || report.tickError == 0.0;
        // The ground one block covers at the faster tempo, at least one tick. At 120 BPM with 512
        // samples at 48000 Hz this is 0.0213 quarter notes, about 328 ticks.
        const double tolerance = std::max (std::max (host.tempo, tempo) * host.blockLength / 60.0 / sampleRate, tickLength);
        const bool tempoMoved = host.tempo != tempo;

        bool jumpTest = false;
        if (! wholeSampleMode && looping && ! wrappedBefore && ! tempoMoved
            && expected < loopEnd && loopEnd - expected <= tickLength)
        {
            // The clock stopped just short of a loop end that fell between two
            // samples; a host already back at the loop start has wrapped.
            if (hostTick == hostTickOf (loopStart))
            {
                report.wrapped = true;
                report.hostAtLoopStart = true;
                report.blockClass = tickMatches && sampleMatches ? continuing : realigned;
            }
            else if (tickMatches && sampleMatches)
            {
                report.blockClass = continuing;
            }
            else
            {
                jumpTest = true;
            }
        }
        else if (tickMatches && sampleMatches && ! tempoMoved)
        {
            report.blockClass = continuing;
        }
        else
        {
            jumpTest = true;
        }

        if (jumpTest)
        {
            // A sample position that moved while the tempo held, or a tick outside the tolerance,
            // is a jump. A smaller difference is a tempo change or a realignment.
            if ((! tempoMoved && sampleDiffers)
                || hostTick >= std::ceil ((expected + tolerance) * ticksPerQuarterNote)
                || hostTick <= std::floor ((expected - tolerance) * ticksPerQuarterNote))
            {
                report.blockClass = jumped;
                report.tempoChangedWithJump = tempoMoved;
            }
            else
            {
                report.blockClass = tempoMoved ? tempoChanged : realigned;
            }
        }

        // A continuing block keeps its anchor, so the line runs on unbroken.
        reanchors = report.blockClass != continuing;
    }

    // Stored before reanchor() because rebuildLine() reads it.
    tempo = host.tempo;
    if (reanchors)
        reanchor (host, hostSample, hostTick, report);

    report.anchorPosition = anchorPosition;
    report.clockSample = clockSample;
    report.loopOffset = loopOffset.asDouble();
    report.wholeSampleMode = wholeSampleMode;
    report.onGrid = onGrid;

    takeHostBlock (host, hostSample);
    return report;
}

void Clock::reanchor (const HostBuffer& host, std::int64_t hostSample, double hostTick, Report& report) noexcept
{
    report.anchorRecomputed = true;

    std::int64_t numerator = 0;
    exactTempoValid = exactTempoNumerator (host.tempo, numerator) && wholeNumberRate (sampleRate, wholeRate);
    tempoNumerator = exactTempoValid ? numerator : 0;

    // The grid is whole samples counted from position -40 at this tempo; it
    // needs the exact tempo, and a sample position to check against.
    bool nowOnGrid = false;
    originOffset = 0;
    if (exactTempoValid)
    {
        // Samples from position -40 to 0: 40 × 60 × rate × 10000 / numerator. At 48000 Hz and 120
        // BPM this is 960000. Int128 keeps the product from overflowing.
        originOffset = (std::int64_t) ((Int128) wholeRate * 24000000 / tempoNumerator);
        if (host.samplePositionValid)
        {
            const double gridTick = ceilTicksAt (originOffset + hostSample);
            nowOnGrid = hostTick == gridTick || hostTick == gridTick - 1.0;
        }
    }

    report.onGridChanged = onGridKnown && nowOnGrid != onGrid;
    onGridKnown = true;
    onGrid = nowOnGrid;
    // leftGrid holds until reset(): once off the grid, whole-sample mode is not entered again even
    // if the host comes back onto it.
    if (! nowOnGrid)
        leftGrid = true;

    wholeSampleMode = nowOnGrid && ! leftGrid;
    if (wholeSampleMode)
    {
        anchorPosition = originPosition;
        clockSample = originOffset + hostSample;
    }
    else
    {
        anchorPosition = host.position;
        clockSample = 0;
    }
    // Loops wrapped before the new anchor no longer apply.
    loopOffset.clear();
    rebuildLine();
}

// The block's samples become pending, and the next buffer() advances through them first. Loop
// points take effect from this block.
void Clock::takeHostBlock (const HostBuffer& host, std::int64_t hostSample) noexcept
{
    initialised = true;
    expectedHostSample = hostSample;
    loopStart = host.loopStart;
    loopEnd = host.loopEnd;

    const bool pointsUsable = host.looping && std::isfinite (loopStart) && std::isfinite (loopEnd) && loopStart < loopEnd;
    if (wholeSampleMode)
    {
        // Loop points become samples counted from position -40, so they compare directly with
        // clockSample.
        loopStartSample = sinceOf (loopStart, tempo, sampleRate);
        loopEndSample = sinceOf (loopEnd, tempo, sampleRate);
        // Loop points as far out as no transport goes would make a loop length past the range of its integers.
        looping = pointsUsable && loopStartSample < loopEndSample && loopStartSample >= -farthestSample
                  && loopEndSample <= farthestSample;
    }
    else
    {
        // A loop shorter than one sample is ignored.
        looping = pointsUsable && (loopEnd - loopStart) * 60.0 * sampleRate / tempo >= 1.0;
    }
    pendingSamples = host.blockLength;
}
} // namespace qv::hostfollowing
