#pragma once

#include "fx/Context.h"
#include "fx/Modulation.h"
#include "fx/Parameters.h"
#include "fx/Preparation.h"

/*  How the chain drives the six effect units (HarmonicTremolo, Tremolo,
    Chorus, Flanger, Delay, Reverb). Each is a plain class that owns its
    audio state and none of the parameter state, with the same shape:

    - prepare (Preparation): sizes everything for the sample rate, the
      largest sub-block and the splitter size N; message thread, or the
      audio thread before a block after a reset request. The only place
      that allocates.
    - reset(): clears audio state (rings, filter states, smoothers back to
      unstarted); keeps what prepare sized.
    - process (left, right, count, context, parameters, modulation): runs
      count samples of both channels in place. Called for every run of every
      sub-block, whether the effect is on or not. A run is a stretch over
      which neither a parameter nor this effect's modulation changes:
      `parameters` is this effect's own delayed view (read it with value /
      isOn / choice; never the tree), `modulation` the record at the run's
      first sample, and `context` this run's copy (beat and host positions
      at the effect's input time through beatAt / hostSampleAt, the newest
      and held notes through newestNoteAt / heldNotesAt, chain time of the
      run's first sample). Values arriving here are finite.
    - requestResync(): the host timeline jumped; free LFOs lock again.

    Units that look ahead (HarmonicTremolo, Flanger) also have
    setLive (bool) and getLatencySamples(); the chain compensates that
    latency for every effect behind them. Units with an LFO use LfoPhase
    (fx/parts) and forward requestResync() to it. Shared helpers live in
    fx/parts: softClip, Smoother, readDelay / DelayLine, quartersOfDivision,
    LfoPhase, stereophase, HilbertPair, BandSplitter, PitchShifter.
*/
