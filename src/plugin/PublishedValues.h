#pragma once

#include "engine/envelopes/ModEnvelope.h"
#include "engine/global/Follower.h"
#include "engine/global/JoystickRecorder.h"
#include "engine/output/ScopeBuffer.h"
#include "matrix/ModulationDisplay.h"

#include <array>
#include <atomic>

/*  Everything the editor reads of the audio thread, in one place: the
    processor owns it, the audio thread writes it once per block (the input
    peak once per sub-block), and the editor polls it on its timers. Every
    value is an atomic or an object that hands its values over through its
    own atomics (the scope's sequence counter, the display's generation), so
    no reader ever takes a lock the audio thread could wait on.

    The followers, the joystick recorder and the modulation display belong to
    the engine that runs them; the editor reaches them through here, and only
    through what each of them offers the message thread. */

struct PublishedValues
{
    using Followers = std::array<qv::follower::Detector, 3>;

    PublishedValues (Followers& followersToShow, qv::JoystickRecorder& recorderToUse,
                     qv::matrix::ModulationDisplay& displayToShow)
        : followers (followersToShow), recorder (recorderToUse), modulationDisplay (displayToShow)
    {
    }

    /** Left and right output peaks of the last block. */
    std::array<std::atomic<float>, 2> outputPeak {};
    /** The limiter's smallest gain since the reader last stored 1 here. */
    std::atomic<float> limiterGain { 1.0f };
    /** The tempo the engine plays at, and where it comes from
        (qv::timing::TempoFollower's source numbers). */
    std::atomic<float> engineBpm { 120.0f };
    std::atomic<int> tempoSource { 0 };
    /** Voices sounding at the end of the last block (stolen ones left out). */
    std::atomic<int> activeVoiceCount { 0 };
    /** The largest input magnitude since the start of the block. */
    std::atomic<float> inputPeak { 0.0f };
    /** The newest voice's envelopes. */
    qv::envelope::Telemetry telemetry;
    /** One period of the newest voice's string. */
    qv::ScopeBuffer scopeBuffer;

    /** The envelope followers (each publishes its peak and level). */
    Followers& followers;
    /** The gesture recorder: the editor stores requests and reads what it publishes. */
    qv::JoystickRecorder& recorder;
    /** The modulation the knob rings show. */
    qv::matrix::ModulationDisplay& modulationDisplay;

    PublishedValues (const PublishedValues&) = delete;
    PublishedValues& operator= (const PublishedValues&) = delete;
};
