/*
 * Builds this instrument's grid: its two rows ahead of the family's 20, its ten columns ahead of
 * the family's 71, and the page lists. Its rules block per-note rows from the shared effects and
 * follower times and give velocity a default route to exciter level. The rules are cached before
 * the layout is returned.
 */
#include "matrix/MatrixTables.h"

#include "matrix/FamilyTables.h"

namespace strings
{
using qv::matrix::Apply;
using qv::matrix::Destination;
using qv::matrix::KnobDisplay;

const char* const effectsBlockedMessage =
    "the effects are shared by all notes: only Ext In, the followers, the joystick, the mod wheel and the macros can reach them";
const char* const followerTimesBlockedMessage =
    "a follower is shared by all notes: only Ext In, the followers, the joystick and the mod wheel can set its timing";

namespace
{
// Puts every instrument column on page 0; knobs are attached afterwards with shownOn.
Destination column (const char* id, const char* name, const char* shortName, const char* group, Apply apply)
{
    Destination d;
    d.id = id;
    d.name = name;
    d.shortName = shortName;
    d.group = group;
    d.page = 0;
    d.apply = apply;
    return d;
}

// The exciter level column, which velocity reaches by default.
constexpr int exciterLevelDestination = 7;
// Velocity's family row.
constexpr int velocityFamilySource = 11;
} // namespace

std::vector<Destination> matrixDestinations()
{
    return {
        column ("pitch", "Pitch", "Pitch", "STRING", Apply::add),
        column ("decay", "Decay", "Decay", "STRING", Apply::time).shownOn ("decay", KnobDisplay::octaves, 4.0f),
        column ("brightness", "Brightness", "Bright", "STRING", Apply::add).shownOn ("brightness", KnobDisplay::add, 1.0f),
        column ("release", "Release", "Release", "STRING", Apply::time).shownOn ("release", KnobDisplay::octaves, 4.0f),
        column ("pickpos", "Pick Position", "Pick Pos", "EXCITER", Apply::add).shownOn ("pickPosition", KnobDisplay::add, 0.5f),
        column ("burstlen", "Burst Length", "Length", "EXCITER", Apply::time).shownOn ("burstLength", KnobDisplay::octaves, 4.0f),
        column ("burstcolour", "Burst Colour", "Colour", "EXCITER", Apply::add).shownOn ("burstColour", KnobDisplay::add, 1.0f),
        column ("exclevel", "Exciter Level", "Level", "EXCITER", Apply::level).shownOn ("exciterLevel", KnobDisplay::multiply, 1.0f),
        column ("blend", "Noise / Ext Blend", "Blend", "EXCITER", Apply::add).shownOn ("blend", KnobDisplay::add, 1.0f),
        column ("unidetune", "Unison Detune", "Detune", "UNISON", Apply::add).shownOn ("unisonDetune", KnobDisplay::add, 100.0f),
    };
}

std::unique_ptr<qv::matrix::Layout> makeMatrixLayout()
{
    namespace columns = qv::matrix::familycolumns;
    auto layout = std::make_unique<qv::matrix::Layout>();

    layout->sources.push_back ({ "string", "String", 0 });
    layout->sources.push_back ({ "exciter", "Exciter", 0 });
    // This is 2, so family index i is layout row i + 2.
    const auto instrumentRows = (int) layout->sources.size();
    for (const auto& row : qv::matrix::family::sources())
        layout->sources.push_back (row);

    for (auto d : matrixDestinations())
    {
        d.page = 0;
        layout->destinations.push_back (std::move (d));
    }
    // This is 10, so family column c is layout column c + 10: effects sit at 63 to 80 and follower
    // times at 55 to 60.
    const auto instrumentColumns = (int) layout->destinations.size();
    for (const auto& d : qv::matrix::family::destinations())
        layout->destinations.push_back (d);

    layout->firstFamilySource = instrumentRows;
    layout->firstFamilyDestination = instrumentColumns;

    layout->pageNames.add ("STRING & EXCITER");
    layout->pageNames.addArray (qv::matrix::family::familyPageNames());
    for (int d = 0; d < layout->numDestinations(); ++d)
        layout->pageColumns[(size_t) juce::jlimit (0, 3, (int) layout->destinations[(size_t) d].page)].push_back (d);

    // Per-note sources cannot reach what all notes share: one effect chain,
    // three followers. Only the rows with one value for all notes may.
    layout->blockedReason = [instrumentRows, instrumentColumns] (int source, int destination) -> juce::String
    {
        const auto column = destination - instrumentColumns;
        // Global rows are blocked nowhere. Instrument rows give a negative family index and are
        // never global, so the String row, for example, is refused at column 63 with the effects
        // message.
        if (qv::matrix::family::isGlobalSource (source - instrumentRows))
            return {};
        if (column >= columns::firstEffect)
            return effectsBlockedMessage;
        if (column >= columns::firstFollowerTime && column < columns::firstFollowerTime + columns::numFollowerTimes)
            return followerTimesBlockedMessage;
        return {};
    };

    layout->defaultDepth = [instrumentRows] (int source, int destination)
    {
        // Only row 2 + 11 = 13 (velocity) at column 7 gets depth 1; every other cell defaults to
        // 0.
        return (source == instrumentRows + velocityFamilySource && destination == exciterLevelDestination) ? 1.0f : 0.0f;
    };

    // Runs only after both rules are set, because the tables are filled from them.
    layout->cacheCellRules();
    return layout;
}
} // namespace strings
