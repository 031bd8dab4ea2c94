// The name plate's tooltip names the build a bug report comes from: the
// application, its version, the build number and the source revision.

#include "ui/panel/PanelRig.h"

#include <regex>

namespace about_text_test
{

TEST (AboutText, ThePlateNamesTheApplicationVersionBuildAndRevisionBeforeBrowsePresets)
{
    panelrig::PanelRig rig;
    auto& panel = rig.open();
    const auto tooltip = panel.presetBar.namePlate.getTooltip().toStdString();

    // The build number counts commits and the revision is the short hash;
    // both read "unknown" when the build was made outside a git checkout.
    const std::regex about (R"(Orvo PL-7 1\.0\.0, build ([0-9]+|unknown) \(([0-9a-f]{4,}|unknown)\)\. Browse presets)");
    std::smatch parts;
    ASSERT_TRUE (std::regex_match (tooltip, parts, about)) << tooltip;
    EXPECT_EQ (parts[1] == "unknown", parts[2] == "unknown") << tooltip << ": both from git, or neither";
}

} // namespace about_text_test
