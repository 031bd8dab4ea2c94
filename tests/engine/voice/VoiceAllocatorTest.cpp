/*
 * Tests qv::VoiceAllocator against a rig of 46 fake voices that expose only the calls the
 * allocator makes. Each case marks some voices as sounding through Rig::sound, which sets the
 * voice's flags and fills its allocator record directly. It then asks takeVoices for copies, or
 * trackNotes for a span of slots, and checks which voices were stolen, which indices were claimed
 * and what the tracking arrays hold. A fresh Rig per case keeps records and flags from leaking
 * between cases.
 */
#include <gtest/gtest.h>

#include "engine/voice/VoiceAllocator.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace voice_allocator_test
{

namespace
{
/** A voice reduced to what the allocator sees. */
struct FakeVoice
{
    // Rig::stolen reports this value, so the expected lists only match if the allocator hands each
    // voice its position through setIndex.
    int index = -1;
    bool active = false;
    bool stolen = false;
    float frequency = 440.0f;

    void setIndex (int i) { index = i; }
    bool isActive() const { return active; }
    bool isStolen() const { return stolen; }
    void steal() { stolen = true; }
    // The sample position is ignored: each voice reports one fixed frequency, so tracking sees
    // exactly what a test set.
    float frequencyAt (int) const { return frequency; }
};

struct Sounding
{
    int index;
    // Lower is older; the cases rely on 0 being older than the 1-based orders inOrder gives.
    std::uint64_t startOrder;
    bool held;
    bool sustained = false;
};

struct Rig
{
    std::vector<std::unique_ptr<FakeVoice>> voices;
    qv::VoiceAllocator<FakeVoice> allocator;

    Rig()
    {
        std::vector<FakeVoice*> pointers;
        // 46 is twice 23: the cases keep at most 23 voices sounding, which leaves room for stolen
        // voices still fading and for free ones.
        for (int i = 0; i < 46; ++i)
        {
            voices.push_back (std::make_unique<FakeVoice>());
            pointers.push_back (voices.back().get());
        }
        allocator.setVoices (pointers);
        // The tracking arrays are sized for 64 slots; the last test asks for a span that ends past
        // them.
        allocator.prepare (64);
    }

    void sound (const Sounding& s, float frequency = 440.0f)
    {
        auto& v = *voices[(size_t) s.index];
        v.active = true;
        v.frequency = frequency;
        auto& r = allocator.record ((size_t) s.index);
        r.note = 60;
        r.held = s.held;
        r.sustained = s.sustained;
        // The start order is written straight into the record, so the test, not the allocator's
        // own counter, decides which voice is oldest.
        r.startOrder = s.startOrder;
    }

    std::vector<int> stolen() const
    {
        std::vector<int> out;
        for (const auto& v : voices)
            if (v->stolen)
                out.push_back (v->index);
        return out;
    }
};

/** Voices 0..n-1 sounding, started in index order, all released or all held. */
std::vector<Sounding> inOrder (int n, bool held)
{
    std::vector<Sounding> list;
    for (int i = 0; i < n; ++i)
        list.push_back ({ i, (std::uint64_t) (i + 1), held });
    return list;
}

std::vector<std::size_t> range (std::size_t from, std::size_t count)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back (from + i);
    return out;
}
} // namespace

TEST (VoiceAllocator, ClaimsAndStealsByTheRules)
{
    // 20 sounding: voices 0..9 held (older), 10..19 released (newer).
    std::vector<Sounding> mixed;
    for (int i = 0; i < 20; ++i)
        mixed.push_back ({ i, (std::uint64_t) (i + 1), i < 10 });

    // 23 sounding released, two sharing the oldest start order: lower index wins.
    auto tied = inOrder (23, false);
    // Two voices tie at 0, the oldest; voice 3 is expected over voice 5.
    tied[5].startOrder = 0;
    tied[3].startOrder = 0;

    // A sustained note counts as held.
    auto sustained = inOrder (23, false);
    for (auto& s : sustained)
        s.sustained = s.index != 7;

    struct Case
    {
        const char* name;
        std::vector<Sounding> sounding;
        int copies;
        std::vector<int> expectedStolen;
        std::vector<std::size_t> expectedClaimed;
    };
    // Worked example for the unison case: 20 sounding plus 8 copies is 28, five over 23, so the
    // five oldest released voices (10..14) go. With 4 copies the total is 24, one over, so only
    // voice 10 goes. Claimed voices always come from the free ones, 20 upward.
    const Case cases[] = {
        { "one free voice needed, nothing to steal", inOrder (3, true), 1, {}, { 3 } },
        { "23 released sounding: the oldest released goes", inOrder (23, false), 1, { 0 }, { 23 } },
        { "23 held sounding: the oldest held goes", inOrder (23, true), 1, { 0 }, { 23 } },
        { "released before held, whatever their age", mixed, 4, { 10 }, range (20, 4) },
        { "unison 8 over 20 sounding: five oldest released", mixed, 8, { 10, 11, 12, 13, 14 }, range (20, 8) },
        { "equal start orders: the lower index", tied, 1, { 3 }, { 23 } },
        { "sustained counts as held", sustained, 1, { 7 }, { 23 } },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        for (const auto& s : c.sounding)
            rig.sound (s);
        // A stale entry checks that takeVoices replaces the list rather than appending to it.
        std::vector<std::size_t> out { 99 };
        rig.allocator.takeVoices (c.copies, out);
        EXPECT_EQ (rig.stolen(), c.expectedStolen) << c.name;
        EXPECT_EQ (out, c.expectedClaimed) << c.name;
        for (int v : c.expectedStolen)
        {
            // A stolen voice's record is cleared to note -1 and start order 0.
            EXPECT_EQ (rig.allocator.record ((size_t) v).note, -1) << c.name;
            EXPECT_EQ (rig.allocator.record ((size_t) v).startOrder, 0u) << c.name;
        }
    }
}

TEST (VoiceAllocator, FewerFreeVoicesThanCopiesLeavesTheNoteSilent)
{
    // 23 sounding and 17 still fading after a steal: 6 free, 8 copies asked.
    Rig rig;
    for (const auto& s : inOrder (23, false))
        rig.sound (s);
    for (int i = 23; i < 40; ++i)
    {
        rig.voices[(size_t) i]->active = true;
        // Active and stolen: these fade, so they are neither sounding nor free. That leaves voices
        // 40..45 free.
        rig.voices[(size_t) i]->stolen = true;
    }
    std::vector<std::size_t> out { 99 };
    rig.allocator.takeVoices (8, out);
    EXPECT_TRUE (out.empty());
    EXPECT_EQ (rig.stolen().size(), 17u) << "nothing more was stolen";

    // Six copies fit: six are stolen to stay within 23 sounding.
    rig.allocator.takeVoices (6, out);
    // 23 sounding plus 6 copies is 29, six over 23, so six more are stolen.
    EXPECT_EQ (out, range (40, 6));
    EXPECT_EQ (rig.stolen().size(), 23u);
}

TEST (VoiceAllocator, TracksDistinctHeldNotesAndTheNewestVoice)
{
    // 1200 cents is one octave, so 100 cents is one semitone.
    const auto cents = [] (float base, double c) { return (float) (base * std::pow (2.0, c / 1200.0)); };

    struct Case
    {
        const char* name;
        std::vector<float> heldFrequencies; // voices 0.. in order, start order = index + 1
        int expectedCount;
        float expectedNewest;
    };
    std::vector<float> seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen.push_back (cents (110.0f, 100.0 * i));

    // Notes 20 cents apart merge into one, while 40 cents apart stay as two. Each slot keeps at
    // most 16 frequencies, so the 17th note is dropped from the count but is still the newest.
    const Case cases[] = {
        { "no voice", {}, 0, 0.0f },
        { "20 cents apart: one note", { 440.0f, cents (440.0f, 20.0) }, 1, cents (440.0f, 20.0) },
        { "40 cents apart: two notes", { 440.0f, cents (440.0f, 40.0) }, 2, cents (440.0f, 40.0) },
        { "17 distinct notes: the first 16", seventeen, 16, seventeen.back() },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.allocator.tracking = true;
        for (size_t i = 0; i < c.heldFrequencies.size(); ++i)
            rig.sound ({ (int) i, (std::uint64_t) (i + 1), true }, c.heldFrequencies[i]);
        // Eight is the first slot and 16 the slot count; every slot in 8..23 gets the same values.
        rig.allocator.trackNotes (8, 16);
        for (int s = 8; s < 24; ++s)
        {
            EXPECT_EQ (rig.allocator.getNoteCounts()[s], c.expectedCount) << c.name;
            EXPECT_EQ (rig.allocator.getNewestFrequencies()[s], c.expectedNewest) << c.name;
        }
        // Each slot's row is 16 wide; slot 8's frequencies follow the held voices' start order.
        for (int k = 0; k < c.expectedCount; ++k)
            EXPECT_EQ (rig.allocator.getNoteFrequencies()[8 * 16 + k], c.heldFrequencies[(size_t) k]) << c.name;
    }
}

TEST (VoiceAllocator, ReleasedAndStolenVoicesAreNotTrackedAndTrackingOffWritesNothing)
{
    Rig rig;
    rig.sound ({ 0, 1, true }, 220.0f);
    rig.sound ({ 1, 2, false }, 330.0f);   // released: newest but not a held note
    rig.sound ({ 2, 3, true }, 440.0f);
    rig.voices[2]->stolen = true;          // stolen: neither

    // Tracking is still off here, so slot 0 must stay at zero.
    rig.allocator.trackNotes (0, 4);
    EXPECT_EQ (rig.allocator.getNoteCounts()[0], 0) << "tracking off";

    rig.allocator.tracking = true;
    rig.allocator.trackNotes (0, 4);
    // Only voice 0 is held and not stolen. The newest is the released voice 1, because the stolen
    // voice 2, though newer, is skipped.
    EXPECT_EQ (rig.allocator.getNoteCounts()[3], 1);
    EXPECT_EQ (rig.allocator.getNoteFrequencies()[3 * 16], 220.0f);
    EXPECT_EQ (rig.allocator.getNewestFrequencies()[3], 330.0f);
    EXPECT_EQ (rig.allocator.newestVoice(), 1);

    // A span past the prepared arrays is refused rather than written.
    rig.allocator.trackNotes (60, 8);
}

} // namespace voice_allocator_test
