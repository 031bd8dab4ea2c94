/*
 * Gathers the processor's parameter tree, pins, recorder, view fields and project seed into the
 * owners a saved state is saved from and restored into.
 */
#include "state/SavedStateOwners.h"

#include "engine/OrvoProcessor.h"

qv::savedstate::Owners savedStateOwners (OrvoProcessor& processor)
{
    qv::savedstate::Owners owners (
        processor.parameters, processor.pins, processor.recorder,
        { processor.uiScale, processor.uiMatrixPage, processor.uiMatrixEditB, processor.uiLowerTab, processor.uiPerform },
        processor.projectSeed, processor.projectSeedChanges);

    owners.mappingsLock = &processor.midiLearn.getMappingsLock();
    // The lambda holds a reference to the processor's MIDI learn, so the owners must not outlive
    // the processor.
    owners.restoreMappings = [&midiLearn = processor.midiLearn] (const juce::ValueTree& saved)
    {
        midiLearn.restoreFrom (saved);
    };
    return owners;
}
