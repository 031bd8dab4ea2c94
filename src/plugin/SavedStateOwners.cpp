/*
 * Gathers what a saved state is made of from one processor: some members are handed over by
 * reference, and the rest are reached through lambdas that each capture one processor member by
 * reference, so the returned owners must not outlive the processor.
 */
#include "plugin/SavedStateOwners.h"

#include "plugin/OrvoProcessor.h"

qv::savedstate::Owners savedStateOwners (OrvoProcessor& processor)
{
    qv::savedstate::Owners owners (processor.parameters, processor.pins, processor.recorder, processor.foreignContent,
                                   processor.projectSeed, processor.projectSeedChanges);

    owners.saveView = [&view = processor.view] (juce::ValueTree& root) { view.saveTo (root); };
    owners.restoreView = [&view = processor.view] (const juce::ValueTree& root) { view.restoreFrom (root); };

    // This points at MIDI learn's own mappings lock and is kept alongside the callback that
    // replaces those mappings.
    owners.mappingsLock = &processor.midiLearn.getMappingsLock();
    owners.restoreMappings = [&midiLearn = processor.midiLearn] (const juce::ValueTree& saved)
    {
        midiLearn.restoreFrom (saved);
    };

    // The effect order travels as text in both directions, through the chain's own conversions.
    owners.effectOrder = [&chain = processor.fxChain] { return chain.orderToString(); };
    owners.setEffectOrder = [&chain = processor.fxChain] (const juce::String& text) { chain.orderFromString (text); };

    owners.setProblemIds = [&presets = processor.presets] (const juce::StringArray& ids) { presets.setProblemIds (ids); };
    owners.restoreCurrentPreset = [&presets = processor.presets] (const juce::var& name)
    {
        // Without a saved name the name stays, and its index is looked up again.
        presets.selectByName (name.isVoid() ? presets.getCurrentName() : name.toString());
    };
    return owners;
}
