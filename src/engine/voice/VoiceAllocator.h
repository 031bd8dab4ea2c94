#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv
{
/** How one unison copy of a note starts a voice; built by the note handler. */
struct VoiceStart
{
    int note = 60;
    float velocity = 1.0f;       // 0..1
    int channel = 1;             // MIDI channel 1..16 (the member channel under MPE)
    bool keepString = false;     // a sounding voice keeps its string and glides
    bool legato = false;         // with keepString: envelopes, burst and vibrato run on
    float glide = 0.0f;          // seconds, for a kept string
    float spread = 0.0f;         // -1..1, the copy's place in the unison
    float gain = 1.0f;           // the copy's gain
    int sampleOffset = 0;        // the event's sample within the sub-block
};

/** Decides which voices a note gets and steals when too many would sound.

    Twice as many voices exist as may sound at once, so a stolen voice can
    fade out while its successor starts. A note takes one voice per unison
    copy, all of them or none: a partial unison would sound like a different
    instrument. Stealing takes the oldest released note first, then the oldest
    held one. The allocator also records, sample by sample, which pitches are
    held, for effects that follow the played notes.

    Voice must offer setIndex (int), isActive(), isStolen(), steal() (start the
    default fast fade and end with it) and frequencyAt (sample) (its stored
    per-sample frequency in Hz while tracking is on). */
template <typename Voice>
class VoiceAllocator
{
public:
    struct Record
    {
        int note = -1;
        int channel = 1;
        bool held = false;
        bool sustained = false;
        float spread = 0.0f;
        std::uint64_t startOrder = 0; // larger is newer; 0 when free
    };

    static constexpr int maxSounding = 23;
    static constexpr int maxTrackedNotes = 16;

    VoiceAllocator()
    {
        scratchNotes.reserve (64);
    }

    /** Takes the voices (owned elsewhere), numbers them in order and frees every record. */
    void setVoices (std::vector<Voice*> newVoices)
    {
        voices = std::move (newVoices);
        for (size_t i = 0; i < voices.size(); ++i)
            voices[i]->setIndex ((int) i);
        records.assign (voices.size(), Record {});
        polyphonyLimit = std::min ((int) voices.size(), maxSounding);
        renderList.reserve (voices.size());
        scratchVoicesA.reserve (voices.size());
        scratchVoicesB.reserve (voices.size());
    }

    /** Sizes the held-note arrays for the largest block and frees every record. */
    void prepare (int maxBlock)
    {
        const auto n = (size_t) std::max (1, maxBlock);
        newestFrequency.assign (n, 0.0f);
        noteCount.assign (n, 0);
        noteFrequencies.assign (n * maxTrackedNotes, 0.0f);
        std::fill (records.begin(), records.end(), Record {});
    }

    /** Puts the indices of count free voices into out, lowest first, or none
        when fewer than count are free; steals first when more than the
        polyphony limit would sound. */
    void takeVoices (int count, std::vector<std::size_t>& out)
    {
        out.clear();
        int sounding = 0, free = 0;
        for (auto* v : voices)
        {
            if (! v->isActive())
                ++free;
            else if (! v->isStolen())
                ++sounding;
        }
        if (free < count)
            return;

        while (polyphonyLimit < count + sounding)
        {
            int victim = oldestSounding (false);
            if (victim < 0)
                victim = oldestSounding (true);
            if (victim < 0)
                break;
            voices[(size_t) victim]->steal();
            records[(size_t) victim] = Record {};
            --sounding;
        }

        for (int k = 0; k < count; ++k)
        {
            for (size_t i = 0; i < voices.size(); ++i)
            {
                if (! voices[i]->isActive() && std::find (out.begin(), out.end(), i) == out.end())
                {
                    out.push_back (i);
                    break;
                }
            }
        }
    }

    /** Among the voices that are active and not stolen, the one started last
        (the lower index on a tie); -1 when none sounds. */
    int newestVoice() const noexcept
    {
        int best = -1;
        for (size_t i = 0; i < voices.size(); ++i)
        {
            if (! sounding (i))
                continue;
            if (best < 0 || records[i].startOrder > records[(size_t) best].startOrder)
                best = (int) i;
        }
        return best;
    }

    /** Fills the held-note data for samples first .. first + count - 1. */
    void trackNotes (int first, int count) noexcept
    {
        if (count <= 0 || ! tracking || (size_t) (first + count) > newestFrequency.size() || first < 0)
            return;

        const int newest = newestVoice();

        // The distinct held pitches, chosen once per span: notes closer than
        // 0.025 octave (30 cents) count as one, as unison copies do.
        int chosen[maxTrackedNotes];
        int numChosen = 0;
        for (size_t i = 0; i < voices.size() && numChosen < maxTrackedNotes; ++i)
        {
            if (! sounding (i) || ! (records[i].held || records[i].sustained))
                continue;
            const float f = voices[i]->frequencyAt (first);
            bool distinct = true;
            for (int c = 0; c < numChosen && distinct; ++c)
                distinct = std::abs (std::log2 ((double) f / voices[(size_t) chosen[c]]->frequencyAt (first))) >= 0.025;
            if (distinct)
                chosen[numChosen++] = (int) i;
        }

        for (int s = first; s < first + count; ++s)
        {
            newestFrequency[(size_t) s] = newest >= 0 ? voices[(size_t) newest]->frequencyAt (s) : 0.0f;
            noteCount[(size_t) s] = (std::uint8_t) numChosen;
            float* row = noteFrequencies.data() + (size_t) s * maxTrackedNotes;
            for (int c = 0; c < numChosen; ++c)
                row[c] = voices[(size_t) chosen[c]]->frequencyAt (s);
        }
    }

    int numVoices() const noexcept { return (int) voices.size(); }
    Voice& voice (std::size_t index) const noexcept { return *voices[index]; }
    Record& record (std::size_t index) noexcept { return records[index]; }
    const Record& record (std::size_t index) const noexcept { return records[index]; }
    int getPolyphonyLimit() const noexcept { return polyphonyLimit; }

    /** Per sample: the newest voice's frequency (Hz, 0 when none sounds). */
    const float* getNewestFrequencies() const noexcept { return newestFrequency.data(); }
    /** Per sample: how many distinct held notes are tracked (0..16). */
    const std::uint8_t* getNoteCounts() const noexcept { return noteCount.data(); }
    /** Per sample: 16 note frequencies, the first getNoteCounts()[s] in use. */
    const float* getNoteFrequencies() const noexcept { return noteFrequencies.data(); }

    /** The active voices, filled by the block loop before each rendering run. */
    std::vector<Voice*> renderList;
    /** Set per sub-block while an effect follows the played notes; the voices
        store their per-sample frequencies while it is on. */
    bool tracking = false;
    /** Scratch lists for the note handler, reserved so they never allocate. */
    std::vector<int> scratchNotes;
    std::vector<std::size_t> scratchVoicesA, scratchVoicesB;

private:
    bool sounding (size_t i) const noexcept { return voices[i]->isActive() && ! voices[i]->isStolen(); }

    int oldestSounding (bool heldNotes) const noexcept
    {
        int best = -1;
        for (size_t i = 0; i < voices.size(); ++i)
        {
            if (! sounding (i))
                continue;
            const bool held = records[i].held || records[i].sustained;
            if (held != heldNotes)
                continue;
            if (best < 0 || records[i].startOrder < records[(size_t) best].startOrder)
                best = (int) i;
        }
        return best;
    }

    std::vector<Voice*> voices;
    std::vector<Record> records;
    int polyphonyLimit = maxSounding;
    std::vector<float> newestFrequency;
    std::vector<std::uint8_t> noteCount;
    std::vector<float> noteFrequencies;
};
} // namespace qv
