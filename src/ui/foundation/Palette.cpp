/*
 * Keeps one live Palette, the object palette() returns, and rebuilds it from a complete base on
 * every setTheme call. The base is Night, Panel, or the family Vintage built on Night. Vintage
 * then runs the instrument's hook if one is set. Last come the derived colours: well text, knob
 * pointer and the warning ink. themeInUse records the chosen name. The contrast helpers use the
 * WCAG relative-luminance and contrast-ratio formulas, and readableOn moves an ink toward white or
 * black until it reads on every ground given.
 */
#include "ui/foundation/Palette.h"

#include <cmath>

namespace ui
{
// Night by default, matching the palette palette() starts with before any setTheme call.
ThemeName themeInUse = ThemeName::Night;

namespace
{
std::function<void (Palette&)>& vintageCharacter()
{
    // A function-local static, built on first use. It stays empty until setVintageCharacter is
    // called, and setTheme tests it before calling.
    static std::function<void (Palette&)> hook;
    return hook;
}

using C = juce::Colour;

// Colours every theme shares: cards, inks, lamps, displays, keyboard.
void setSharedColours (Palette& p)
{
    // Each base calls this after setting its own colours, so any field set both there and here
    // takes the value here.
    p.paper = C (0xFFEEEADF);
    p.paperDim = C (0xFFCBC4B3);
    p.ink = C (0xFF1B1C1F);
    p.shadow = C (0xFF000000);
    p.highlight = C (0xFFFFFFFF);
    p.textOnAccent = C (0xFF15181D);
    p.pinHole = C (0xFF0B0C0E);
    p.scopeGlass = C (0xFF050C08);
    p.phosphor = C (0xFF6DFFA0);
    p.ivory = C (0xFFE3D7BB);
    p.keyButton = C (0xFFE8A999);
    p.keyDown = C (0xFF86C2BA);
    p.keyInk = C (0xFF1F1611);
    p.clip = C (0xFFFF5238);
    p.lcdSpare = C (0xFF4FE07A);
    p.lcdGlass = C (0xFF0B1A10);
    p.lcdInk = C (0xFF7DFF9A);
    p.lcdGlassLit = C (0xFFA9B84A);
    p.lcdInkDark = C (0xFF151B05);
    p.lcdBezel = C (0xFF050505);
    p.led = C (0xFFFF7052);
}

Palette panelPalette()
{
    Palette p;
    p.dark = false;
    p.background = C (0xFFD8D3C6);
    p.surface = C (0xFFCBC5B6);
    p.well = C (0xFF3B3D42);
    p.outline = C (0xFF9D9686);
    p.text = C (0xFF24272C);
    p.textDim = C (0xFF5F615F);
    p.accent = C (0xFFFFB54D);
    p.trace = C (0xFFE9E4D6);
    p.traceDim = C (0xFFA19E95);
    p.fieldBackground = C (0xFFE8E3D6);
    p.cabinet = C (0xFF76502A);
    p.red = C (0xFFD12E1F);
    p.brass = C (0xFFA8935A);
    p.orange = C (0xFFC9791A);
    p.blue = C (0xFF3565C4);
    p.green = C (0xFF2F8F5F);
    p.violet = C (0xFF8A52B5);
    p.cyan = C (0xFF23879A);
    p.rose = C (0xFFC04F66);
    p.modulation = C (0xFF12879A);
    p.knobFace = C (0xFF4A4C50);
    p.knobFaceDark = C (0xFF1C1D20);
    p.knobEdge = C (0xFF6A6C70);
    p.knobEdgeDark = C (0xFF2E3034);
    setSharedColours (p);
    // Panel's well text and knob pointer follow its trace colour. setTheme leaves them so for
    // Panel only.
    p.wellText = p.trace;
    p.knobPointer = p.trace;
    return p;
}

// The family's own Vintage, before the instrument's hook: a warm brown
// cabinet with the display colours.
Palette familyVintagePalette()
{
    // Starting from a complete Night palette means every field not set below keeps Night's value,
    // e.g. accent, brass, the knob faces and the shared colours. Night's shadedCheeks is turned
    // off further down.
    Palette p = nightPalette();
    p.background = C (0xFF321C16);
    p.surface = C (0xFF40271E);
    p.well = C (0xFF0B1A10);
    p.outline = C (0xFF634435);
    p.text = C (0xFFF1E7CF);
    p.textDim = C (0xFFD0C1A5);
    p.trace = C (0xFF7DFF9A);
    p.traceDim = C (0xFF5FC97F);
    // The field background is mixed from this theme's own well and surface, 45% of the way toward
    // the surface.
    p.fieldBackground = p.well.interpolatedWith (p.surface, 0.45f);
    p.cabinet = C (0xFF76502A);
    p.red = C (0xFFF2553F);
    p.orange = C (0xFFE2B173);
    p.blue = C (0xFFA4BCDF);
    p.green = C (0xFF96C5A1);
    p.violet = C (0xFFCAB1DC);
    p.cyan = C (0xFF85C5CC);
    p.rose = C (0xFFE6ABB2);
    p.modulation = C (0xFF62CBD4);

    // The period cabinet: key caps, display windows, seven-segment and
    // segmented readouts, the patch-bay plate, help on request and larger
    // lettering; its wood is not shaded as Night's is.
    p.keyCaps = true;
    p.lcdWindows = true;
    p.sevenSegmentTempo = true;
    p.segmentedMeter = true;
    p.cabinetKnobs = true;
    p.plateMatrix = true;
    p.helpOnRequest = true;
    p.periodLettering = true;
    p.envelopeStageTimes = false;
    p.shadedCheeks = false;
    p.screenCaptionAlpha = 0xE6;
    return p;
}
} // namespace

juce::Colour* paletteColours (Palette& p) noexcept
{
    // The assert checks that led lies exactly 44 colours after background, so background through
    // led form one run of 45 colours, handed out from its first.
    static_assert (offsetof (Palette, led) - offsetof (Palette, background) == 44 * sizeof (juce::Colour),
                   "the 45 colours must stay together in their order");
    return &p.background;
}

Palette nightPalette()
{
    Palette p;
    p.dark = true;
    p.background = C (0xFF1E2229);
    p.surface = C (0xFF2A2F38);
    p.well = C (0xFF15181D);
    p.outline = C (0xFF3A404B);
    p.text = C (0xFFDFE3EA);
    p.textDim = C (0xFF8B929E);
    p.accent = C (0xFFFFC46B);
    p.trace = C (0xFFDFE3EA);
    p.traceDim = C (0xFF8B929E);
    p.fieldBackground = p.well.interpolatedWith (p.surface, 0.45f);
    p.cabinet = C (0xFF3B2513);
    p.red = C (0xFFFF4B3A);
    p.brass = C (0xFFCDBB82);
    p.orange = C (0xFFE8A33D);
    p.blue = C (0xFF5B8DEF);
    p.green = C (0xFF5FBF8F);
    p.violet = C (0xFFB07CD8);
    p.cyan = C (0xFF4FB8C8);
    p.rose = C (0xFFE07A8F);
    p.modulation = C (0xFF54D6E6);
    p.knobFace = C (0xFF3A3F48);
    p.knobFaceDark = C (0xFF101216);
    p.knobEdge = C (0xFF545A64);
    p.knobEdgeDark = C (0xFF23272E);
    setSharedColours (p);
    p.wellText = p.knobPointer = p.text;
    p.warningText = readableOn (p.orange, p.background, 4.5);
    p.shadedCheeks = true;
    return p;
}

Palette& palette()
{
    // A single function-local static: every caller holds the same object, so a reference kept from
    // an earlier call sees each later theme.
    static Palette current = nightPalette();
    return current;
}

void setTheme (ThemeName theme)
{
    themeInUse = theme;
    auto& p = palette();

    // Always from the complete base values, so the hook never accumulates.
    switch (theme)
    {
        case ThemeName::Panel:   p = panelPalette(); break;
        case ThemeName::Vintage: p = familyVintagePalette(); break;
        case ThemeName::Night:
        default:                 p = nightPalette(); break;
    }

    // The hook runs only for Vintage and only when one is set. It receives the freshly rebuilt
    // family palette.
    if (theme == ThemeName::Vintage && vintageCharacter())
        vintageCharacter() (p);

    // Set after the hook, so a text colour the hook changes carries into the well text and
    // pointer.
    if (theme != ThemeName::Panel)
        p.wellText = p.knobPointer = p.text;
    // After the hook, which may change the background.
    p.warningText = readableOn (p.orange, p.background, 4.5);
}

void setVintageCharacter (std::function<void (Palette&)> hook)
{
    vintageCharacter() = std::move (hook);
}

juce::String themeSettingText (ThemeName theme)
{
    // Any value not listed is written as "night".
    switch (theme)
    {
        case ThemeName::Panel:   return "panel";
        case ThemeName::Vintage: return "vintage";
        case ThemeName::Night:
        default:                 return "night";
    }
}

ThemeName nextTheme (ThemeName theme)
{
    // The cycle is Night → Panel → Vintage → Night. An unlisted value goes to Night.
    switch (theme)
    {
        case ThemeName::Night: return ThemeName::Panel;
        case ThemeName::Panel: return ThemeName::Vintage;
        case ThemeName::Vintage:
        default:               return ThemeName::Night;
    }
}

//==============================================================================
double relativeLuminance (juce::Colour c)
{
    auto linear = [] (juce::uint8 channel)
    {
        const double v = channel / 255.0;
        // This turns an sRGB channel into linear light: below the 0.03928 threshold the curve is a
        // straight line, and above it a power of 2.4. Channel 255 gives 1.0 and 0 gives 0, so
        // white's luminance is 1 and black's is 0.
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    // Lighter over darker, each plus 0.05, so the ratio runs from 1 for equal colours to 21 for
    // white on black (1.05 / 0.05).
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

juce::Colour readableOn (juce::Colour ink, juce::Colour ground, double ratio)
{
    return readableOn (ink, std::vector<juce::Colour> { ground }, ratio);
}

juce::Colour readableOn (juce::Colour ink, const std::vector<juce::Colour>& grounds, double ratio)
{
    auto weakest = [&grounds] (juce::Colour c)
    {
        // The search starts at 21, the largest possible ratio. With no grounds the ink passes
        // unchanged.
        auto least = 21.0;
        for (auto ground : grounds)
            least = juce::jmin (least, contrastRatio (c, ground));
        return least;
    };
    if (weakest (ink) >= ratio)
        return ink;
    // The direction is whichever of white or black contrasts better with the least favourable
    // ground. A tie goes to white.
    const auto toward = weakest (juce::Colours::white) >= weakest (juce::Colours::black) ? juce::Colours::white
                                                                                          : juce::Colours::black;
    // The smallest step toward it that reads, found to a 256th of the way.
    int low = 0, high = 256;
    // A binary search over 0–256 steps for the fewest steps whose weakest contrast reaches the
    // ratio. It takes about nine tests. If no tested step reads, low ends at 256 and the result is
    // pure white or black.
    while (low < high)
    {
        const auto mid = (low + high) / 2;
        if (weakest (ink.interpolatedWith (toward, (float) mid / 256.0f)) >= ratio)
            high = mid;
        else
            low = mid + 1;
    }
    return ink.interpolatedWith (toward, (float) low / 256.0f);
}
} // namespace ui
