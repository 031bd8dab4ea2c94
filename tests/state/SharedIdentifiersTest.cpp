#include <gtest/gtest.h>

#include "engine/global/JoystickRecorder.h"
#include "matrix/PinState.h"
#include "state/presets/Preset.h"
#include "ui/foundation/ComponentProperties.h"
#include "ui/panel/presets/PresetBrowserKeys.h"

namespace shared_identifiers_test
{

namespace
{
// Saved state, preset files and the editor's widgets name things by these
// texts; each owner defines its own once for the whole program.
TEST (SharedIdentifiers, OnePooledIdentifierPerTextMatchedExactly)
{
    EXPECT_EQ (qv::matrix::PinState::treeType, juce::Identifier ("MATRIX"));
    EXPECT_EQ (qv::matrix::PinState::treeType.getCharPointer().getAddress(),
               juce::Identifier ("MATRIX").getCharPointer().getAddress());
    EXPECT_NE (qv::matrix::PinState::treeType, juce::Identifier ("Matrix"));
    EXPECT_NE (qv::presets::fxOrderProperty, juce::Identifier ("fxorder"));
    EXPECT_EQ (qv::JoystickRecorder::treeType.toString(), "JOYSTICK_MOTION");
    EXPECT_EQ (qv::presets::extrasType.toString(), "EXTRAS");
    EXPECT_EQ (qv::presets::categoryAttribute.toString(), "category");
    EXPECT_EQ (ui::accentKeyProperty.toString(), "accentKey");
    EXPECT_EQ (ui::skirtColourProperty.toString(), "skirtColour");
    EXPECT_EQ (ui::shortNamesProperty.toString(), "shortNames");
    EXPECT_EQ (ui::presetbrowser::otherCategory, "#other");
}
} // namespace

} // namespace shared_identifiers_test
