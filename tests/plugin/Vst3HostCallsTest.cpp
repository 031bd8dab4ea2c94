/*
 * Parameterised tests that load the built VST3 bundle in a bare Vst3Host, make malformed or
 * out-of-order calls, and then check that the plug-in still plays. hostCalls() lists the rows.
 * Each row names a Vst3Host::Link, which makeHost uses to join component and controller, and a
 * call that asserts what the plug-in must refuse or answer. The single TEST_P runs that call,
 * connects the halves, and starts the host at 48 kHz with 512-sample blocks. It then plays note 57
 * for eight blocks and requires a peak between 0.01 and 100. Every row builds its own host, so no
 * row's calls carry over into another.
 */
#include <gtest/gtest.h>

#include "plugin/HostileChunks.h"
#include "tools/hostcheck/Vst3Host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vst3_host_calls_test
{

/*  The built VST3 plug-in in a bare host that makes calls no host should:
    rates that are no number, blocks before an activation or longer than
    declared, null arrays, broken text, controller assignments out of range,
    messages with foreign numbers, unterminated names, values that are not
    numbers, parameter indices past the list, data events without bytes. Each call is refused or answered without a crash, a sanitizer
    report or a value that is not a number; then the host sets the plug-in
    up as it should, and a note must sound. */

namespace
{
using hostcheck::Vst3Host;

// This rate and block length are the proper set-up used by the rows and by the final start in the
// shared test.
constexpr double rate = 48000.0;
constexpr int declaredBlock = 512;
// These are constexpr non-numbers for the rows that feed NaN or infinity into set-ups, parameter
// values and parameter text.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
/** The SDK's media type of audio buses (its directions: 0 in, 1 out). */
constexpr int audioBuses = 0;

// Returns null when no bundle sits beside the test program; the test body turns that into a failed
// assertion instead of a crash.
std::unique_ptr<Vst3Host> makeHost (Vst3Host::Link link)
{
    const auto bundle = hostilechunks::builtBundle();
    if (! bundle.isDirectory())
        return nullptr;
    return std::make_unique<Vst3Host> (bundle.getFullPathName().toStdString(), link);
}

/** The loudest sample of a block range, or a huge number where one is not finite. */
float peakOf (const std::vector<float>& samples, size_t from = 0, size_t to = std::numeric_limits<size_t>::max())
{
    float peak = 0.0f;
    // Scans indices from `from` up to min(to, size), so the default `to` covers the whole vector
    // and a `from` past the end gives 0.
    for (size_t i = from; i < std::min (to, samples.size()); ++i)
        peak = std::isfinite (samples[i]) ? std::max (peak, std::abs (samples[i])) : 1.0e9f;
    return peak;
}

Vst3Host::Block noteBlock (int numSamples, int pitch = 57)
{
    Vst3Host::Block block;
    block.numSamples = numSamples;
    // One note event of the given pitch at sample offset 0, with 57 as the default pitch.
    block.notes = { { 0, pitch, true } };
    return block;
}

/** A block the plug-in must refuse, leaving the outputs the host filled with 0.5 silent. */
void refusedAndSilent (Vst3Host& host, const Vst3Host::Block& block)
{
    std::vector<float> left, right;
    // The host fills the outputs with 0.5 before the call, so a peak of 0 proves the plug-in
    // cleared them even though it returned false.
    EXPECT_FALSE (host.processBlock (block, left, right, 0.5f));
    EXPECT_EQ (peakOf (left), 0.0f) << "the outputs of a refused block were not cleared";
    EXPECT_EQ (peakOf (right), 0.0f) << "the outputs of a refused block were not cleared";
}

/** The tags of the wrapper's MIDI controller parameters: every one the controller assigns. */
std::vector<std::uint32_t> controllerTags (Vst3Host& host)
{
    // Queries bus 0 for channels 0 to 15 and controllers 0 to 129: 16 × 130 = 2080 pairs. The
    // surrogate row expects every pair to be assigned.
    std::vector<std::uint32_t> tags;
    for (int channel = 0; channel < 16; ++channel)
        for (int controller = 0; controller < 130; ++controller)
            if (std::uint32_t tag = 0; host.midiControllerAssignment (0, channel, controller, tag))
                tags.push_back (tag);
    return tags;
}

// One row of the suite: its name becomes the test name, its link decides how the host is built,
// and its call makes the improper calls.
struct HostCall
{
    const char* name;
    Vst3Host::Link link; ///< how the component and its controller are linked before the call
    std::function<void (Vst3Host&)> call;
};

/** A row is named, not printed as its bytes (its padding was never written). */
void PrintTo (const HostCall& row, std::ostream* out)
{
    *out << row.name;
}

std::vector<HostCall> hostCalls()
{
    return {
        { "setupProcessingAtARateThatIsNoPositiveNumber", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              // Each of NaN, both infinities, a negative rate and zero must be refused by
              // setupProcessing.
              for (const double bad : { nan, inf, -inf, -48000.0, 0.0 })
              {
                  SCOPED_TRACE (bad);
                  EXPECT_FALSE (host.setupProcessing (bad, declaredBlock));
              }
              // A host that goes on as if it had been accepted: the last setup holds.
              host.activateBuses();
              // No set-up was accepted, so activation and the block below rely on whatever state
              // the plug-in kept. The block only has to be accepted and finite.
              EXPECT_TRUE (host.setActive (true));
              std::vector<float> left, right;
              EXPECT_TRUE (host.processBlock (noteBlock (declaredBlock), left, right));
              EXPECT_LT (peakOf (left), 100.0f);
              EXPECT_TRUE (host.setActive (false));
          } },
        { "setupProcessingForBlocksOfNoSampleThenBlocksOf512", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              // A maximum block of zero or a negative number is refused. The 512-sample note after
              // activation must still sound, so the refusals leave no zero-length buffer behind.
              EXPECT_FALSE (host.setupProcessing (rate, 0));
              EXPECT_FALSE (host.setupProcessing (rate, -512));
              host.activateBuses();
              EXPECT_TRUE (host.setActive (true));
              EXPECT_TRUE (host.setProcessing (true));
              std::vector<float> left, right;
              float peak = 0.0f;
              // Only block 0 carries the note; the three empty blocks let it ring on, and the peak
              // covers all four.
              for (int b = 0; b < 4; ++b)
              {
                  EXPECT_TRUE (host.processBlock (b == 0 ? noteBlock (512) : Vst3Host::Block {}, left, right));
                  peak = std::max (peak, peakOf (left));
              }
              EXPECT_GT (peak, 0.01f) << "a note in 512-sample blocks is silent";
              EXPECT_LT (peak, 100.0f);
              host.setProcessing (false);
              host.setActive (false);
          } },
        { "processBeforeAnyActivationOrAfterTheLast", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              // Three blocks must be refused: one after bus activation only, one after set-up but
              // before setActive(true), and one after setActive(false). Each must also clear the
              // 0.5 fill.
              host.activateBuses();
              refusedAndSilent (host, noteBlock (declaredBlock));
              EXPECT_TRUE (host.setupProcessing (rate, declaredBlock));
              refusedAndSilent (host, noteBlock (declaredBlock));
              EXPECT_TRUE (host.setActive (true));
              EXPECT_TRUE (host.setActive (false));
              refusedAndSilent (host, noteBlock (declaredBlock));
          } },
        { "blocksLongerThanDeclaredPlayWhole", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              EXPECT_TRUE (host.setupProcessing (rate, declaredBlock));
              host.activateBuses();
              EXPECT_TRUE (host.setActive (true));
              EXPECT_TRUE (host.setProcessing (true));
              // Both lengths exceed the declared 512. peakOf from declaredBlock looks only at the
              // samples past that point, where the note started at 0 must still sound.
              for (const int length : { 600, 4096 })
              {
                  SCOPED_TRACE (length);
                  std::vector<float> left, right;
                  EXPECT_TRUE (host.processBlock (noteBlock (length, 64), left, right));
                  ASSERT_EQ (left.size(), (size_t) length);
                  // The note, started at sample 0, still sounds past the declared length.
                  EXPECT_GT (peakOf (left, declaredBlock), 0.001f) << "the samples past the declared block are silent";
                  EXPECT_LT (peakOf (left), 100.0f);
              }
              host.setProcessing (false);
              host.setActive (false);
          } },
        // A transport at either end of the 64-bit range: each span of a long
        // block is placed on it after the one before, and the processor takes
        // a negative position one lower, as hosts truncate it toward zero.
        { "blocksLongerThanDeclaredAtTheEndsOfTheTimeline", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              EXPECT_TRUE (host.setupProcessing (rate, declaredBlock));
              host.activateBuses();
              EXPECT_TRUE (host.setActive (true));
              EXPECT_TRUE (host.setProcessing (true));
              // A 4096-sample block starting 100 below the int64 maximum runs past it. At the
              // int64 minimum, a position one lower cannot be represented.
              for (const auto from : { std::numeric_limits<std::int64_t>::max() - 100, std::numeric_limits<std::int64_t>::min() })
              {
                  SCOPED_TRACE (from);
                  auto block = noteBlock (4096, 64);
                  block.playingFrom = from;
                  std::vector<float> left, right;
                  EXPECT_TRUE (host.processBlock (block, left, right));
                  EXPECT_GT (peakOf (left, declaredBlock), 0.001f) << "the samples past the declared block are silent";
                  EXPECT_LT (peakOf (left), 100.0f);
              }
              host.setProcessing (false);
              host.setActive (false);
          } },
        { "blocksWithNullArraysOrANegativeLength", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              EXPECT_TRUE (host.setupProcessing (rate, declaredBlock));
              host.activateBuses();
              EXPECT_TRUE (host.setActive (true));
              EXPECT_TRUE (host.setProcessing (true));
              // Null inputs are refused and must leave the outputs cleared. Null outputs and a
              // length of -512 can only be checked for refusal.
              auto nullInputs = noteBlock (declaredBlock);
              nullInputs.nullInputs = true;
              refusedAndSilent (host, nullInputs);
              auto nullOutputs = noteBlock (declaredBlock);
              nullOutputs.nullOutputs = true;
              std::vector<float> left, right;
              EXPECT_FALSE (host.processBlock (nullOutputs, left, right));
              auto negative = noteBlock (-512);
              EXPECT_FALSE (host.processBlock (negative, left, right));
              host.setProcessing (false);
              host.setActive (false);
          } },
        { "controllerTextWithAnUnpairedSurrogate", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              const auto tags = controllerTags (host);
              ASSERT_EQ (tags.size(), 2080u);
              // The three texts are a high surrogate after a number, a low surrogate before one,
              // and a lone high surrogate. None is well-formed UTF-16, so every tag must refuse
              // them and leave the value at 0.25.
              for (const auto& text : { std::u16string (u"0.5") + char16_t (0xd800), std::u16string (1, char16_t (0xdc00)) + u"1",
                                        std::u16string (1, char16_t (0xd800)) })
                  for (const auto tag : tags)
                  {
                      double value = 0.25;
                      ASSERT_FALSE (host.getParamValueByString (tag, text, value)) << "tag " << tag;
                      ASSERT_EQ (value, 0.25);
                  }
              // Well-formed text, a surrogate pair after the number included, still reads.
              double value = 0.0;
              // U+1F3B5 encodes as a valid surrogate pair, so the number before it is read as 0.5.
              EXPECT_TRUE (host.getParamValueByString (tags[0], u"0.5\U0001F3B5", value));
              EXPECT_EQ (value, 0.5);
          } },
        { "controllerTextThatIsNoFiniteNumber", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              const auto tags = controllerTags (host);
              // 1e309 and -1e309 lie beyond the largest double and would read as infinities, so
              // they are refused like the spelled-out nan and inf.
              for (const auto* text : { u"nan", u"inf", u"-inf", u"1e309", u"-1e309" })
                  for (const auto tag : tags)
                  {
                      double value = 0.25;
                      const auto accepted = host.getParamValueByString (tag, text, value);
                      ASSERT_TRUE (! accepted && value == 0.25) << "tag " << tag << " read a text that is no finite number as " << value;
                  }
          } },
        { "controllerAssignmentsOutsideTheTable", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              struct Asked
              {
                  int bus, channel, controller;
              };
              // Channel 16 and controller 130 are one past the 16 × 130 table. The negative
              // values, 32767, bus 1 and bus -1 lie outside it as well.
              for (const auto& a : { Asked { 0, 32767, 0 }, Asked { 0, 0, 32767 }, Asked { 0, 32767, 32767 }, Asked { 0, 16, 0 },
                                     Asked { 0, 0, 130 }, Asked { 0, -1, 0 }, Asked { 0, 0, -1 }, Asked { 1, 0, 0 },
                                     Asked { -1, 0, 0 }, Asked { 0, -32768, -32768 } })
              {
                  std::uint32_t tag = 0;
                  EXPECT_FALSE (host.midiControllerAssignment (a.bus, a.channel, a.controller, tag))
                      << "bus " << a.bus << ", channel " << a.channel << ", controller " << a.controller;
              }
              // The corners of the table are listed parameters, each its own.
              std::vector<std::uint32_t> listed;
              for (int i = 0; i < host.controllerParameterCount(); ++i)
                  listed.push_back (host.parameterIdAt (i));
              std::vector<std::uint32_t> corners;
              // The four corners, channel 0 or 15 with controller 0 or 129, must map to listed
              // ids. Sorting and std::unique then check that the four ids differ.
              for (const auto& a : { Asked { 0, 0, 0 }, Asked { 0, 0, 129 }, Asked { 0, 15, 0 }, Asked { 0, 15, 129 } })
              {
                  std::uint32_t tag = 0;
                  EXPECT_TRUE (host.midiControllerAssignment (a.bus, a.channel, a.controller, tag));
                  EXPECT_NE (std::find (listed.begin(), listed.end(), tag), listed.end()) << "unlisted id " << tag;
                  corners.push_back (tag);
              }
              std::sort (corners.begin(), corners.end());
              EXPECT_EQ (std::unique (corners.begin(), corners.end()), corners.end());
          } },
        { "messagesToAComponentWithoutItsController", Vst3Host::Link::none,
          [] (Vst3Host& host) {
              int somethingElse = 0;
              // With Link::none the component has no controller. A message without attributes, or
              // with any number including the addresses of two live objects, must be refused.
              EXPECT_FALSE (host.notifyComponent (Vst3Host::Message::noAttributes));
              for (const std::int64_t number : { std::int64_t (0x12345678), std::int64_t (-1), std::int64_t (1),
                                                 (std::int64_t) reinterpret_cast<std::intptr_t> (&somethingElse),
                                                 (std::int64_t) reinterpret_cast<std::intptr_t> (&host) })
              {
                  SCOPED_TRACE (number);
                  EXPECT_FALSE (host.notifyComponent (Vst3Host::Message::number, number));
              }
              // Connected at the end of the row as well, before the shared test body connects
              // again and starts the host.
              host.connect();
          } },
        { "aControllerMessageThroughARelayLinksTheHalves", Vst3Host::Link::relayed,
          [] (Vst3Host& host) {
              // The controller sent its own address; the component took it and handed it the processor.
              EXPECT_GT (host.controllerParameterCount(), 2080);
          } },
        { "aTrackNameWithoutAnEnd", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              // The same name is set with the flag on and with it off, and both calls must be
              // accepted.
              EXPECT_TRUE (host.setTrackName (u"Strings", true));
              EXPECT_TRUE (host.setTrackName (u"Strings", false));
          } },
        { "parameterValuesThatAreNoNumber", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              const auto count = host.controllerParameterCount();
              ASSERT_GT (count, 2080);
              // Every listed parameter, more than 2080 of them, gets NaN and both infinities.
              for (int i = 0; i < count; ++i)
              {
                  const auto tag = host.parameterIdAt (i);
                  const auto before = host.getParamNormalized (tag);
                  for (const double bad : { nan, inf, -inf })
                  {
                      EXPECT_FALSE (host.setParamNormalized (tag, bad));
                      const auto after = host.getParamNormalized (tag);
                      // The comparison is false for NaN, so a parameter that reads back NaN fails,
                      // as does any drift from its earlier value.
                      ASSERT_TRUE (after == before) << "parameter " << i << " (id " << tag << ") reads " << after
                                                    << " after a value that is no number, " << before << " before";
                  }
              }
          } },
        { "parameterInfoPastTheList", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              const auto count = host.controllerParameterCount();
              ASSERT_GT (count, 2080);
              // count and count + 1 are the first indices past the list; the int limits probe sign
              // and overflow. Indices 0 and count - 1 must still succeed.
              for (const int index : { count, count + 1, 32767, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
                  EXPECT_FALSE (host.parameterInfo (index)) << "index " << index << " of " << count;
              EXPECT_TRUE (host.parameterInfo (0));
              EXPECT_TRUE (host.parameterInfo (count - 1));
          } },
        { "dataEventsWithoutBytesOrOfAnImpossibleSize", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              EXPECT_TRUE (host.setupProcessing (rate, declaredBlock));
              host.activateBuses();
              EXPECT_TRUE (host.setActive (true));
              EXPECT_TRUE (host.setProcessing (true));
              // A well-formed message beside them still arrives; these are skipped, the note plays.
              static const std::uint8_t sysex[] = { 0x7d, 0x01, 0x02 };
              auto block = noteBlock (declaredBlock);
              // There are five events: null with size 0, null with size 16, two sizes the
              // three-byte array cannot hold, and last the well-formed three-byte message.
              block.data = { { nullptr, 0 }, { nullptr, 16 }, { sysex, 0xffffffffu }, { sysex, 0x80000000u }, { sysex, 3 } };
              std::vector<float> left, right;
              EXPECT_TRUE (host.processBlock (block, left, right));
              EXPECT_GT (peakOf (left), 0.001f) << "the note beside the data events is silent";
              EXPECT_LT (peakOf (left), 100.0f);
              host.setProcessing (false);
              host.setActive (false);
          } },
        { "parameterTextForAnyDouble", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              constexpr double largest = std::numeric_limits<double>::max();
              constexpr double smallest = std::numeric_limits<double>::denorm_min();
              const auto count = host.controllerParameterCount();
              ASSERT_GT (count, 2080);
              for (int i = 0; i < count; ++i)
              {
                  const auto tag = host.parameterIdAt (i);
                  // The texts at 0 and 1 are taken first as the two ends. Every later out-of-range
                  // value is compared against them.
                  const auto low = host.parameterText (tag, 0.0), high = host.parameterText (tag, 1.0);
                  ASSERT_TRUE (low.accepted && high.accepted) << "parameter " << i << " (id " << tag << ") has no text for 0 or 1";
                  for (const double value : { nan, inf, -inf, largest, -largest, 1.0e300, -1.0e300, 1.0e124, -1.0e124, 1.0e10, 1.5,
                                              -0.5, smallest, -smallest, 1.0e-310, 0.5 })
                  {
                      const auto text = host.parameterText (tag, value);
                      // guardIntact and ended check that the text stayed within the host's 128
                      // units and was terminated, for every value including the non-finite ones.
                      ASSERT_TRUE (text.guardIntact) << "parameter " << i << " (id " << tag << ") wrote past the host's 128 units for "
                                                     << value;
                      ASSERT_TRUE (text.ended) << "parameter " << i << " (id " << tag << ") left its text for " << value << " without an end";
                      // A value past an end reads as that end, as the parameter would take it.
                      if (text.accepted && (value > 1.0 || value < 0.0))
                      {
                          // For example, 1.5 and 1e300 must show the text of 1.0, and -0.5 the
                          // text of 0.0. NaN compares false both ways, so it never reaches this
                          // check.
                          ASSERT_TRUE (text.text == (value > 1.0 ? high.text : low.text))
                              << "parameter " << i << " (id " << tag << ") shows " << value << " unlike the end it would take";
                      }
                  }
              }
          } },
        { "blocksThatSayTheyHold64BitSamplesOnA32BitSetUp", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              // The host's buffers hold floats, as the set-up said: whatever the
              // block claims, nothing may be written past them. Inactive, the
              // block is refused; active, it is refused or played as floats.
              auto claim = [] (Vst3Host::Block block) {
                  block.claimsDoubles = true;
                  return block;
              };
              auto nullInputs = noteBlock (declaredBlock);
              nullInputs.nullInputs = true;
              auto check = [&] (const char* when, bool active) {
                  // Three blocks claim doubles: a full 512, a single sample, and one with null
                  // inputs. Acceptance is allowed only while active, and blockStayedInside must
                  // hold in every state.
                  for (const auto& block : { noteBlock (declaredBlock), noteBlock (1), nullInputs })
                  {
                      std::vector<float> left, right;
                      const auto accepted = host.processBlock (claim (block), left, right, 0.5f);
                      EXPECT_TRUE (active || ! accepted) << "a block of " << block.numSamples << " samples " << when << " was accepted";
                      EXPECT_TRUE (host.blockStayedInside()) << "a block of " << block.numSamples << " samples " << when
                                                             << " was written past the host's buffers";
                  }
              };
              // Checked before set-up, before activation, while active, and after deactivation, in
              // that order, so each state is reached by the proper calls.
              host.activateBuses();
              check ("before any set-up", false);
              EXPECT_TRUE (host.setupProcessing (rate, declaredBlock));
              check ("before the activation", false);
              EXPECT_TRUE (host.setActive (true));
              EXPECT_TRUE (host.setProcessing (true));
              check ("while active", true);
              host.setProcessing (false);
              EXPECT_TRUE (host.setActive (false));
              check ("after the activation", false);
              // A refused 32-bit block is still cleared, within its buffers.
              refusedAndSilent (host, noteBlock (declaredBlock));
              EXPECT_TRUE (host.blockStayedInside());
          } },
        { "anAudioBusOfADirectionThatIsNeitherInputNorOutput", Vst3Host::Link::direct,
          [] (Vst3Host& host) {
              EXPECT_TRUE (host.setupProcessing (rate, declaredBlock));
              host.activateBuses();
              // Switching "off" bus 0 of a direction the SDK does not have must not switch off the main output.
              for (const int direction : { 2, 5, -1, std::numeric_limits<int>::max() })
                  EXPECT_FALSE (host.activateBus (audioBuses, direction, 0, false)) << "direction " << direction;
              // After the refused calls, the main output must still be active; setActive and the
              // NaN-filled block below show this.
              EXPECT_TRUE (host.setActive (true));
              EXPECT_TRUE (host.setProcessing (true));
              // The host fills its outputs with NaN: an accepted block writes every sample of them.
              std::vector<float> left, right;
              // Any output sample left unwritten stays NaN, which makes peakOf return 1e9 and
              // fails the check against 100.
              EXPECT_TRUE (host.processBlock (noteBlock (declaredBlock), left, right, std::numeric_limits<float>::quiet_NaN()));
              ASSERT_EQ (left.size(), (size_t) declaredBlock);
              ASSERT_EQ (right.size(), (size_t) declaredBlock);
              EXPECT_LT (std::max (peakOf (left), peakOf (right)), 100.0f) << "the main output was left unwritten";
              EXPECT_GT (peakOf (left), 0.001f) << "the note is silent";
              host.setProcessing (false);
              host.setActive (false);
          } },
    };
}

// An empty fixture: all the set-up lives in the test body, which builds a host for each row.
class Vst3HostCalls : public ::testing::TestWithParam<HostCall>
{
};
} // namespace

TEST_P (Vst3HostCalls, IsRefusedOrAnsweredAndTheNoteAfterSounds)
{
    // The host is linked as the row's Link says, before any of its calls.
    auto host = makeHost (GetParam().link);
    ASSERT_NE (host, nullptr) << "no built VST3 bundle beside the test program";

    GetParam().call (*host);
    // connect is called whatever the row's link was, so the start below always finds component and
    // controller joined.
    host->connect();

    // The host now does what it should: the plug-in plays.
    host->start (rate, declaredBlock);
    std::vector<float> left (declaredBlock), right (declaredBlock);
    float peak = 0.0f;
    for (int b = 0; b < 8; ++b)
    {
        // Note 57 is sent in block 0 only; the seven empty blocks let it sound, and only the left
        // channel is measured.
        host->process (declaredBlock, {}, b == 0 ? std::vector<int> { 57 } : std::vector<int> {}, left.data(), right.data());
        peak = std::max (peak, peakOf (left));
    }
    EXPECT_GT (peak, 0.01f) << "silent after the call";
    EXPECT_LT (peak, 100.0f) << "not finite or far too loud after the call";
}

// The lambda names each instance after its row, so row names must be valid test names; PrintTo
// prints a row by that same name.
INSTANTIATE_TEST_SUITE_P (EachCall, Vst3HostCalls, ::testing::ValuesIn (hostCalls()),
                          [] (const ::testing::TestParamInfo<HostCall>& call) { return std::string (call.param.name); });

} // namespace vst3_host_calls_test
