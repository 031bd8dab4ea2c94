#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "engine/filters/VoiceFilters.h"
#include "support/AllocationCounter.h"
#include "support/AudioMeasure.h"

namespace voice_filters_test
{

namespace
{
using namespace qv::filters;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

/** The plain control values of one voice, held for a whole render. */
struct Setting
{
    int type1 = typeLadder, type2 = typeOff;
    float cutoff1 = 1000.0f, cutoff2 = 1000.0f;
    float resonance1 = 0.0f, resonance2 = 0.0f;
    float drive1 = 0.0f, drive2 = 0.0f;
    float morph1 = 0.0f, morph2 = 0.0f;
    float balance = 1.0f, era = 0.0f;
    bool parallel = false;
    float age = 0.0f, drift = 0.0f;
    std::uint32_t seed = 0x1234u;
    float cutoffSweep = 0.0f; // octaves of a 30 Hz sine on both cutoffs, sample by sample
    float eraWobble = 0.0f;   // added to era on every other sample
    float eraBurst = 0.0f;    // added to era for the whole of every third block
};

void fill (Controls& c, const Setting& s)
{
    const auto set = [] (std::vector<float>& v, float value) { std::fill (v.begin(), v.end(), value); };
    set (c.cutoff1, s.cutoff1);
    set (c.cutoff2, s.cutoff2);
    set (c.resonance1, s.resonance1);
    set (c.resonance2, s.resonance2);
    set (c.drive1, s.drive1);
    set (c.drive2, s.drive2);
    set (c.morph1, s.morph1);
    set (c.morph2, s.morph2);
    set (c.balance, s.balance);
    set (c.era, s.era);
    c.type1 = s.type1;
    c.type2 = s.type2;
    c.parallel = s.parallel;
    c.age = s.age;
    c.drift = s.drift;
}

/** Voices filtered block by block, as the voices do: four at a time through
    processGroup, or all of them at once through processVoices. */
std::vector<std::vector<float>> renderGroup (const std::vector<Setting>& settings, std::vector<std::vector<float>> signals,
                                             bool allAtOnce = false)
{
    const auto voices = (int) settings.size();
    std::vector<Bank> banks ((size_t) voices);
    std::vector<Controls> controls ((size_t) voices);
    std::vector<Bank*> bankPointers;
    std::vector<const Controls*> controlPointers;
    for (int v = 0; v < voices; ++v)
    {
        banks[(size_t) v].prepare (sampleRate);
        banks[(size_t) v].seedRandoms (settings[(size_t) v].seed);
        controls[(size_t) v].prepare (blockSize);
        fill (controls[(size_t) v], settings[(size_t) v]);
        bankPointers.push_back (&banks[(size_t) v]);
        controlPointers.push_back (&controls[(size_t) v]);
    }

    const auto length = (int) signals[0].size();
    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = std::min (blockSize, length - start);
        std::vector<float*> buffers;
        for (auto& signal : signals)
            buffers.push_back (signal.data() + start);
        for (int v = 0; v < voices; ++v)
        {
            const auto& setting = settings[(size_t) v];
            auto& c = controls[(size_t) v];
            for (int i = 0; i < n && setting.cutoffSweep != 0.0f; ++i)
            {
                const auto factor = std::exp2 (setting.cutoffSweep * (float) std::sin (2.0 * M_PI * 30.0 * (start + i) / sampleRate));
                c.cutoff1[(size_t) i] = setting.cutoff1 * factor;
                c.cutoff2[(size_t) i] = setting.cutoff2 * factor;
            }
            for (int i = 0; i < n && (setting.eraWobble != 0.0f || setting.eraBurst != 0.0f); ++i)
                c.era[(size_t) i] = setting.era + ((start + i) % 2 == 1 ? setting.eraWobble : 0.0f)
                                  + ((start / blockSize) % 3 == 2 ? setting.eraBurst : 0.0f);
        }
        if (allAtOnce)
            Bank::processVoices (bankPointers.data(), controlPointers.data(), buffers.data(), voices, n);
        else
            for (int first = 0; first < voices; first += 4)
                Bank::processGroup (bankPointers.data() + first, controlPointers.data() + first, buffers.data() + first,
                                    std::min (4, voices - first), n);
    }
    return signals;
}

std::vector<float> render (const Setting& setting, std::vector<float> signal)
{
    return renderGroup ({ setting }, { std::move (signal) })[0];
}

std::vector<float> impulse (int length, float amplitude = 0.05f)
{
    std::vector<float> x ((size_t) length, 0.0f);
    x[0] = amplitude;
    return x;
}

/** The response of a (small-signal, hence linear) filter at frequency, in dB,
    from its impulse response. */
double responseDb (const std::vector<float>& impulseResponse, double frequency, float amplitude = 0.05f)
{
    std::complex<double> sum;
    for (size_t i = 0; i < impulseResponse.size(); ++i)
        sum += (double) impulseResponse[i] * std::polar (1.0, -2.0 * M_PI * frequency * (double) i / sampleRate);
    return 20.0 * std::log10 (std::abs (sum) / amplitude + 1.0e-30);
}
} // namespace

TEST (VoiceFilters, LadderMorphMovesTheSlopeFromFourPolesToOne)
{
    struct Case
    {
        float morph;
        double decibelsPerOctave;
    };
    const Case cases[] = { { 0.0f, -24.0 }, { 0.5f, -12.0 }, { 1.0f, -6.0 } };
    for (const auto& c : cases)
    {
        Setting s;
        s.cutoff1 = 150.0f;
        s.morph1 = c.morph;
        const auto response = render (s, impulse (8192));
        const auto slope = (responseDb (response, 4800.0) - responseDb (response, 1200.0)) / 2.0;
        EXPECT_NEAR (slope, c.decibelsPerOctave, 1.0) << "morph " << c.morph;
        EXPECT_NEAR (responseDb (response, 20.0), 0.0, 0.5) << "passes its pass-band, morph " << c.morph;
    }
}

TEST (VoiceFilters, StateVariableMorphSweepsLowBandHighNotch)
{
    // Levels in dB three octaves below, at and three octaves above a 1 kHz
    // cutoff, for a damping of 1.41 (resonance 0.3): a second-order low-pass,
    // band-pass, high-pass and notch.
    struct Case
    {
        const char* name;
        float morph;
        double below, at, above;
    };
    const Case cases[] = {
        { "low-pass", 0.0f, 0.0, -3.0, -36.1 },
        { "band-pass", 1.0f / 3.0f, -15.1, 0.0, -15.1 },
        { "high-pass", 2.0f / 3.0f, -36.1, -3.0, 0.0 },
        { "notch", 1.0f, 0.0, -40.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        Setting s;
        s.type1 = typeStateVariable;
        s.resonance1 = 0.3f;
        s.morph1 = c.morph;
        const auto response = render (s, impulse (4096));
        EXPECT_NEAR (responseDb (response, 125.0), c.below, 1.0) << c.name;
        if (c.at < -30.0)
            EXPECT_LT (responseDb (response, 1000.0), -30.0) << c.name;
        else
            EXPECT_NEAR (responseDb (response, 1000.0), c.at, 1.0) << c.name;
        EXPECT_NEAR (responseDb (response, 8000.0), c.above, 1.0) << c.name;
    }
}

TEST (VoiceFilters, FormantAtOneKilohertzPeaksAtTheVowelA)
{
    Setting s;
    s.type1 = typeFormant;
    s.resonance1 = 0.8f;
    const auto response = render (s, impulse (4096));

    std::vector<double> peaks;
    double previous = responseDb (response, 300.0), current = responseDb (response, 310.0);
    for (double f = 320.0; f < 4000.0; f += 10.0)
    {
        const auto next = responseDb (response, f);
        if (current > previous && current > next)
            peaks.push_back (f - 10.0);
        previous = current;
        current = next;
    }
    ASSERT_EQ (peaks.size(), 3u);
    EXPECT_NEAR (peaks[0], 730.0, 30.0);
    EXPECT_NEAR (peaks[1], 1090.0, 45.0);
    EXPECT_NEAR (peaks[2], 2440.0, 100.0);
}

TEST (VoiceFilters, CombResonatesAtItsCutoffAndHarmonicsOnlyWithFeedback)
{
    for (const auto morph : { 0.0f, 0.5f })
    {
        Setting s;
        s.type1 = typeComb;
        s.cutoff1 = 500.0f;
        s.resonance1 = 1.0f;
        s.morph1 = morph;
        const auto response = render (s, impulse (16384));
        const auto peakOverTrough = responseDb (response, 1000.0) - responseDb (response, 750.0);
        if (morph == 0.0f)
            EXPECT_GT (peakOverTrough, 20.0);
        else
            EXPECT_NEAR (peakOverTrough, 0.0, 0.5) << "morph 0.5 has no feedback";
    }
}

TEST (VoiceFilters, EraStepsTheCutoffAndQuantisesTheOutput)
{
    const double rate = 4.0 * sampleRate;
    const auto renderFilter = [rate] (float cutoff, float era, int length)
    {
        Filter f;
        f.prepare (rate);
        std::vector<float> out;
        for (int i = 0; i < length; ++i)
        {
            f.set (typeLadder, cutoff, 0.0f, 0.0f, 0.0f, 0.0f, era);
            out.push_back (f.process (0.6f * (float) std::sin (2.0 * M_PI * 110.0 * i / rate)));
        }
        return out;
    };

    // Era 0.2: cutoffs 0.4 % apart fall on the same step; era 0 keeps them apart.
    EXPECT_EQ (renderFilter (1000.0f, 0.2f, 2000), renderFilter (1004.0f, 0.2f, 2000));
    EXPECT_NE (renderFilter (1000.0f, 0.0f, 2000), renderFilter (1004.0f, 0.0f, 2000));

    // Era 1: runs at an effective 8 kHz (each value held for 24 samples at
    // 192 kHz) in steps of 2^-7.
    const auto crushed = renderFilter (20000.0f, 1.0f, 4800);
    int changes = 0;
    for (size_t i = 0; i < crushed.size(); ++i)
    {
        const auto steps = crushed[i] * 128.0f;
        ASSERT_EQ (steps, std::round (steps)) << i;
        if (i > 0 && crushed[i] != crushed[i - 1])
        {
            ++changes;
            ASSERT_EQ (i % 24, 0u) << "changes only at the reduced rate";
        }
    }
    EXPECT_GT (changes, 20);
}

TEST (VoiceFilters, BothFiltersOffIsAnExactBypass)
{
    Setting s;
    s.type1 = typeOff;
    s.type2 = typeOff;
    s.drift = 1.0f;
    auto input = testsupport::noiseBurst (1000);
    for (auto& x : input)
        x *= 3.0f; // beyond the soft clip's knee
    EXPECT_EQ (render (s, input), input);
}

TEST (VoiceFilters, BalanceAndRoutingMixTheTwoFilters)
{
    const auto input = testsupport::noiseBurst (2048);
    Setting firstOnly;
    firstOnly.cutoff1 = 800.0f;

    Setting withSecond = firstOnly;
    withSecond.type2 = typeStateVariable;
    withSecond.morph2 = 2.0f / 3.0f;
    withSecond.balance = 0.0f;
    EXPECT_EQ (render (withSecond, input), render (firstOnly, input)) << "balance 0 is filter 1 alone";

    // Parallel with filter 2 Off and balance 1: the dry input, through the
    // oversampling alone (a small delay, no level change).
    Setting dry = firstOnly;
    dry.parallel = true;
    const auto sine = [] (int n)
    {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.5f * (float) std::sin (2.0 * M_PI * 3000.0 * i / sampleRate);
        return x;
    };
    const auto passed = render (dry, sine (4096));
    EXPECT_NEAR (std::abs (testsupport::demodulate (passed, sampleRate, 3000.0, 1024, 2048)), 0.5, 0.01);

    // Series: a 300 Hz low-pass into a 3 kHz high-pass leaves little at either;
    // parallel with balance 0.5 keeps half of each.
    Setting series;
    series.cutoff1 = 300.0f;
    series.type2 = typeStateVariable;
    series.cutoff2 = 3000.0f;
    series.morph2 = 2.0f / 3.0f;
    Setting parallel = series;
    parallel.parallel = true;
    parallel.balance = 0.5f;
    const auto seriesResponse = render (series, impulse (8192));
    const auto parallelResponse = render (parallel, impulse (8192));
    EXPECT_LT (responseDb (seriesResponse, 100.0), -30.0);
    EXPECT_LT (responseDb (seriesResponse, 10000.0), -30.0);
    EXPECT_NEAR (responseDb (parallelResponse, 60.0), -6.0, 1.0);
    EXPECT_NEAR (responseDb (parallelResponse, 12000.0), -6.0, 1.0);
}

TEST (VoiceFilters, FourLanesMatchEachVoiceAlone)
{
    // Three ladder voices (the four-lane path) with different controls, then
    // the same first voice in a group whose second voice forces the
    // per-filter path.
    const std::vector<Setting> settings = [] {
        std::vector<Setting> s (3);
        s[0].cutoff1 = 400.0f;
        s[0].resonance1 = 0.7f;
        s[0].drive1 = 0.8f;
        s[1].cutoff1 = 2500.0f;
        s[1].morph1 = 0.3f;
        s[1].age = 0.5f;
        s[2].cutoff1 = 9000.0f;
        s[2].drift = 1.0f;
        s[2].resonance1 = 1.0f;
        s[2].seed = 99u;
        return s;
    }();
    std::vector<std::vector<float>> inputs;
    for (std::uint32_t v = 0; v < 3; ++v)
        inputs.push_back (testsupport::noiseBurst (1500, 77u + v));

    const auto grouped = renderGroup (settings, inputs);
    for (size_t v = 0; v < 3; ++v)
    {
        const auto alone = renderGroup ({ settings[v] }, { inputs[v] })[0];
        for (size_t i = 0; i < alone.size(); ++i)
            ASSERT_NEAR (grouped[v][i], alone[i], 1.0e-6f) << "voice " << v << " sample " << i;
    }

    auto mixedTypes = settings;
    mixedTypes[1].type1 = typeComb;
    const auto scalar = renderGroup (mixedTypes, inputs);
    for (size_t i = 0; i < grouped[0].size(); ++i)
        ASSERT_NEAR (scalar[0][i], grouped[0][i], 1.0e-6f) << "sample " << i;

    // Two ladders in series run as one interleaved pair; the same voices with
    // a comb in one second slot take the per-filter path for that slot.
    auto pairs = settings;
    for (auto& s : pairs)
    {
        s.type2 = typeLadder;
        s.cutoff2 = 1500.0f;
        s.resonance2 = 0.5f;
        s.drive2 = 1.2f;
    }
    const auto paired = renderGroup (pairs, inputs);
    auto unpaired = pairs;
    unpaired[1].type2 = typeComb;
    const auto separate = renderGroup (unpaired, inputs);
    for (size_t i = 0; i < paired[0].size(); ++i)
        ASSERT_NEAR (separate[0][i], paired[0][i], 1.0e-6f) << "sample " << i;
}

TEST (VoiceFilters, ManyVoicesAtOnceSoundExactlyAsGroupByGroup)
{
    // Ladders of several groups run side by side when every filter is a
    // ladder; every sample must be the one the group-by-group path gives,
    // whatever the second slot, routing, age, drift and moving controls, and
    // when era leaves the ladders' plain range for some blocks (which hands
    // the voices back and forth between the two paths).
    struct Case
    {
        const char* name;
        int voices;
        int type2;
        bool parallel;
        float age, cutoffSweep, eraBurst, balance;
    };
    const Case cases[] = {
        { "default patch, 23 voices", 23, typeOff, false, 0.0f, 0.0f, 0.0f, 1.0f },
        { "second ladder in series", 9, typeLadder, false, 0.0f, 0.0f, 0.0f, 0.6f },
        { "second ladder in parallel, aged", 16, typeLadder, true, 0.7f, 0.0f, 0.0f, 0.3f },
        { "filter 2 off in parallel, cutoffs moving", 7, typeOff, true, 0.2f, 1.5f, 0.0f, 0.5f },
        { "series pair moving, era bursts", 13, typeLadder, false, 0.4f, 1.0f, 0.6f, 0.8f },
    };
    for (const auto& k : cases)
    {
        std::vector<Setting> settings ((size_t) k.voices);
        std::vector<std::vector<float>> inputs;
        for (int v = 0; v < k.voices; ++v)
        {
            auto& s = settings[(size_t) v];
            s.type2 = k.type2;
            s.parallel = k.parallel;
            s.cutoff1 = 300.0f + 700.0f * (float) v;
            s.cutoff2 = 5000.0f - 150.0f * (float) v;
            s.resonance1 = 0.05f * (float) (v % 15);
            s.resonance2 = 0.3f;
            s.drive1 = 0.1f * (float) (v % 12);
            s.drive2 = 0.5f;
            s.morph1 = 0.1f * (float) (v % 10);
            s.age = k.age;
            s.drift = 0.15f + 0.03f * (float) v;
            s.seed = 1000u + (std::uint32_t) v;
            s.cutoffSweep = k.cutoffSweep;
            s.eraBurst = k.eraBurst;
            s.balance = k.balance;
            inputs.push_back (testsupport::noiseBurst (700, 300u + (std::uint32_t) v));
        }
        const auto grouped = renderGroup (settings, inputs);
        const auto atOnce = renderGroup (settings, inputs, true);
        for (size_t v = 0; v < grouped.size(); ++v)
            for (size_t i = 0; i < grouped[v].size(); ++i)
                ASSERT_EQ (atOnce[v][i], grouped[v][i]) << k.name << ": voice " << v << " sample " << i;
    }
}

TEST (VoiceFilters, CoefficientsChangingEverySampleSoundTheSameOnEveryPath)
{
    // Two driven, aged ladders in series whose cutoffs move every sample and
    // drift: alone, the group's ladders run whole chunks on recorded
    // coefficients; beside a comb, filter 1 runs as a plain filter set every
    // sample and filter 2 as four lanes gathered every sample.
    Setting moving;
    moving.type2 = typeLadder;
    moving.cutoff1 = 700.0f;
    moving.cutoff2 = 2500.0f;
    moving.cutoffSweep = 1.5f;
    moving.resonance1 = 0.8f;
    moving.resonance2 = 0.5f;
    moving.drive1 = 1.0f;
    moving.drive2 = 0.4f;
    moving.morph1 = 0.25f;
    moving.age = 0.6f;
    moving.drift = 1.0f;
    Setting comb = moving;
    comb.type1 = typeComb;
    comb.seed = 5u;

    const auto input = testsupport::noiseBurst (3000, 11u);
    const auto alone = renderGroup ({ moving }, { input })[0];
    const auto besideComb = renderGroup ({ moving, comb }, { input, input })[0];
    for (size_t i = 0; i < alone.size(); ++i)
        ASSERT_NEAR (besideComb[i], alone[i], 1.0e-6f) << "sample " << i;

    // Steady controls reach the filters only when the drift moves; an era
    // that wobbles below its first stage changes nothing audible but makes
    // every sample's controls new.
    Setting steady = moving;
    steady.cutoffSweep = 0.0f;
    Setting wobbling = steady;
    wobbling.eraWobble = 0.05f;
    const auto held = renderGroup ({ steady }, { input })[0];
    const auto renewed = renderGroup ({ wobbling }, { input })[0];
    for (size_t i = 0; i < held.size(); ++i)
        ASSERT_NEAR (renewed[i], held[i], 1.0e-6f) << "sample " << i;
}

TEST (VoiceFilters, StayFiniteAndBoundedAtMaximumResonanceAndDrive)
{
    auto input = testsupport::noiseBurst (4096);
    for (auto& x : input)
        x *= 2.0f;
    for (const auto type : { typeLadder, typeStateVariable, typeComb, typeFormant })
        for (const auto era : { 0.0f, 0.75f, 1.0f })
            for (const auto morph : { 0.0f, 0.5f, 1.0f })
            {
                Setting s;
                s.type1 = type;
                s.type2 = type;
                s.cutoff1 = 20000.0f;
                s.cutoff2 = 40.0f;
                s.resonance1 = s.resonance2 = 1.0f;
                s.drive1 = s.drive2 = 1.5f;
                s.morph1 = s.morph2 = morph;
                s.age = 1.0f;
                s.era = era;
                s.drift = 1.0f;
                s.balance = 0.5f;
                const auto out = render (s, input);
                for (const auto y : out)
                    ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 2.0f)
                        << "type " << type << " era " << era << " morph " << morph << ": " << y;
            }
}

TEST (VoiceFilters, ProcessingAllocatesNothing)
{
    Bank bank;
    bank.prepare (sampleRate);
    Controls controls;
    controls.prepare (blockSize);
    Setting s;
    s.type2 = typeComb;
    fill (controls, s);
    std::vector<float> signal ((size_t) blockSize, 0.1f);
    Bank* banks[] = { &bank };
    const Controls* controlList[] = { &controls };
    float* buffers[] = { signal.data() };

    testsupport::AllocationCounter counter;
    Bank::processGroup (banks, controlList, buffers, 1, blockSize);
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST (VoiceFilters, AResetCombPlaysAsAFreshOne)
{
    // A deep comb (30 Hz) reaches back past everything a short sound wrote:
    // what it wrote before a reset must not come back, whether it filled part
    // of its line or went round it, and whether the reset came with a note or
    // with an activation at the same rate.
    Setting s;
    s.type1 = typeComb;
    s.cutoff1 = 30.0f;
    s.resonance1 = 0.9f;
    Controls controls;
    controls.prepare (blockSize);
    fill (controls, s);
    auto play = [&controls] (Bank& bank, std::vector<float> signal) {
        Bank* banks[] = { &bank };
        const Controls* list[] = { &controls };
        for (size_t start = 0; start + blockSize <= signal.size(); start += blockSize)
        {
            float* buffers[] = { signal.data() + start };
            Bank::processGroup (banks, list, buffers, 1, blockSize);
        }
        return signal;
    };
    auto probe = testsupport::noiseBurst (256, 3u);
    probe.resize (8192, 0.0f);

    Bank fresh;
    fresh.prepare (sampleRate);
    fresh.seedRandoms (s.seed);
    const auto expected = play (fresh, probe);

    for (const int before : { 320, 20480 })
        for (const bool activation : { false, true })
        {
            SCOPED_TRACE (testing::Message() << before << " samples before, " << (activation ? "an activation" : "a note"));
            Bank bank;
            bank.prepare (sampleRate);
            bank.seedRandoms (s.seed);
            auto earlier = testsupport::noiseBurst (before, 7u);
            play (bank, earlier);
            if (activation)
                bank.prepare (sampleRate);
            else
                bank.reset();
            bank.seedRandoms (s.seed);
            const auto out = play (bank, probe);
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ (out[i], expected[i]) << "sample " << i;
        }
}

TEST (VoiceFilters, HalfBandStagesMatchTheFrameworkOversampler)
{
    // One 2x stage with the same design on both sides, in the framework's
    // oversampler and in our four lanes: the same samples up and down.
    for (const int designIndex : { 0, 1, 2, 3 })
    {
        const float widths[] = { 0.06f, 0.075f, 0.12f, 0.15f };
        const float stopbands[] = { -70.0f, -60.0f, -62.0f, -52.0f };
        juce::dsp::Oversampling<float> reference (1);
        reference.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, widths[designIndex],
                                        stopbands[designIndex], widths[designIndex], stopbands[designIndex]);
        reference.initProcessing (256);

        auto signal = testsupport::noiseBurst (256);
        float* channels[] = { signal.data() };
        juce::dsp::AudioBlock<float> block (channels, 1, signal.size());
        const auto up = reference.processSamplesUp (block);

        Bank::HalfBandLanes lanes;
        lanes.load (nullptr, 0, designIndex);
        std::vector<std::array<float, 4>> in (256), upLanes (512), downLanes (256);
        for (size_t i = 0; i < 256; ++i)
            in[i] = { signal[i], 0.0f, -signal[i], 0.0f };
        lanes.upsample (reinterpret_cast<const float (*)[4]> (in.data()), reinterpret_cast<float (*)[4]> (upLanes.data()), 256);
        for (size_t i = 0; i < 512; ++i)
        {
            ASSERT_FLOAT_EQ (upLanes[i][0], up.getSample (0, (int) i)) << "design " << designIndex << " sample " << i;
            ASSERT_FLOAT_EQ (upLanes[i][2], -up.getSample (0, (int) i));
        }

        std::vector<float> downReference (256);
        float* out[] = { downReference.data() };
        juce::dsp::AudioBlock<float> outBlock (out, 1, 256);
        reference.processSamplesDown (outBlock);
        lanes.downsample (reinterpret_cast<const float (*)[4]> (upLanes.data()), reinterpret_cast<float (*)[4]> (downLanes.data()), 256);
        for (size_t i = 0; i < 256; ++i)
            ASSERT_FLOAT_EQ (downLanes[i][0], downReference[i]) << "design " << designIndex << " sample " << i;
    }
}

TEST (VoiceFilters, ParametersAttachToEveryIdOfTheLayout)
{
    OrvoProcessor processor;
    Parameters bound;
    bound.attach (processor.parameters);
    for (size_t i = 0; i < bound.values.size(); ++i)
        EXPECT_NE (bound.values[i], nullptr) << Parameters::ids[i];
    EXPECT_EQ (bound.read (Parameters::f1type), (float) typeLadder);
    EXPECT_EQ (bound.read (Parameters::f1cutoff), 20000.0f);
    EXPECT_EQ (bound.read (Parameters::f2type), (float) typeOff);
}

} // namespace voice_filters_test
