/*
 * Binds the shared-source state to its parameters and readies it for a sample rate and matrix
 * layout; attach must come first, because prepare seeds the smoothers from the bound parameters.
 */
#include "engine/GlobalSourceState.h"

#include "matrix/FamilyTables.h"

void GlobalSourceState::Parameters::attach (juce::AudioProcessorValueTreeState& tree)
{
    extBus = tree.getRawParameterValue ("extBus");
    extChannels = tree.getRawParameterValue ("extChannels");
    extGain = tree.getRawParameterValue ("extGain");
    joyX = tree.getRawParameterValue ("joyX");
    joyY = tree.getRawParameterValue ("joyY");
    morph = tree.getRawParameterValue ("morph");
    for (int n = 0; n < 4; ++n)
        macros[(size_t) n] = tree.getRawParameterValue ("macro" + juce::String (n + 1));
}

void GlobalSourceState::prepare (double sampleRate, const qv::matrix::Layout& layout)
{
    // A one-pole coefficient with a 20 ms time constant: at 48000 Hz, 1 - exp(-1 / 960) ≈ 0.00104.
    smoothing = (float) (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    sourceValues.assign ((size_t) layout.numSources(), 0.0f);

    // The routed global channels are the family's global rows in row order.
    int channel = 0;
    for (int familyRow = 0; familyRow <= 18 && channel < globalchannel::routedCount; ++familyRow)
        if (qv::matrix::family::isGlobalSource (familyRow))
            sourceRows[(size_t) channel++] = layout.firstFamilySource + familyRow;

    // Starting the smoothers at the current values avoids a glide up from zero; read gives 0 for
    // an unbound pointer.
    joystickXState = read (parameters.joyX);
    joystickYState = read (parameters.joyY);
    for (size_t n = 0; n < 4; ++n)
        macroStates[n] = read (parameters.macros[n]);
    lastFollowerValues.fill (0.0f);
}
