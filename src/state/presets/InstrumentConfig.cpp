/*
 * Fills in the preset configuration for this instrument: storage folder, extension, root tag,
 * version, the eight categories and the parameter filter. It then adds two lambdas that write and
 * read the state no parameter holds. Both lambdas share one heap copy of the PresetExtras, and the
 * objects that copy refers to must outlive every copy of the config.
 */
#include "state/presets/InstrumentConfig.h"

#include "Product.h"
#include "engine/global/JoystickRecorder.h"
#include "fx/ChainOrder.h"
#include "matrix/PinState.h"
#include "state/PinDepths.h"

#include <utility>

namespace strings
{
// The ids are compared exactly, with case counted.
bool presetHoldsParameter (const juce::String& id)
{
    // A preset changes the sound, never how the player set up the rig.
    return id != "limiter" && id != "live" && id != "mpe" && id != "mpeBendRange";
}

qv::presets::Config presetConfig (PresetExtras extras)
{
    qv::presets::Config config;
    config.folderName = product::name;
    config.extension = ".orvo";
    config.rootTag = "OrvoPreset";
    config.version = 1;
    config.categories = { { "init", "Init" },   { "strings", "Strings" }, { "plucks", "Plucks" },
                          { "basses", "Basses" }, { "leads", "Leads" },     { "pads", "Pads" },
                          { "rhythmic", "Rhythmic" }, { "expressive", "Expressive" } };
    config.includeParameter = presetHoldsParameter;

    // One shared instance means that writing and reading use the same pins, recorder and effect
    // order, however often the config is copied.
    auto shared = std::make_shared<PresetExtras> (std::move (extras));

    config.writeExtras = [shared]
    {
        juce::ValueTree tree (qv::presets::extrasType);
        // The effect order is always written, even when it is the default; the motion child is
        // appended only when the recorder returns a valid tree.
        tree.setProperty (qv::presets::fxOrderProperty, shared->effectOrder.toString(), nullptr);
        tree.appendChild (shared->pins.toValueTree(), nullptr);
        if (auto motion = shared->recorder.toValueTree(); motion.isValid())
            tree.appendChild (motion, nullptr);
        return tree;
    };

    config.readExtras = [shared] (const juce::ValueTree& tree)
    {
        // The matrix child is found by the pin state's tree type, the same name Builder uses, so
        // factory and user extras go through one path.
        shared->pins.fromValueTree (qv::pindepths::read (tree.getChildWithName (qv::matrix::PinState::treeType)));
        shared->recorder.fromValueTree (tree.getChildWithName (qv::JoystickRecorder::treeType));
        const auto* order = tree.getPropertyPointer (qv::presets::fxOrderProperty);
        // A missing order means the default one; an invalid one leaves the order alone.
        shared->effectOrder.fromString (order != nullptr ? order->toString() : qv::fx::ChainOrder().toString());
        // The host is told only after the pins, the recorder and the order have all been applied,
        // and only when a callback was supplied.
        if (shared->nonParameterStateChanged)
            shared->nonParameterStateChanged();
    };
    return config;
}
} // namespace strings
