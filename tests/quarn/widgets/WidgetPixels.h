#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace widget_pixels
{
/** Renders a component and its children off-screen, at one image pixel per component pixel. */
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** The opaque colour of a pixel seen through a translucent overlay, by the usual "over" blend. */
inline juce::Colour blendedUnder (juce::Colour base, juce::Colour overlay)
{
    const float a = overlay.getFloatAlpha();
    const auto mix = [a] (juce::uint8 top, juce::uint8 bottom)
    { return (juce::uint8)juce::roundToInt ((float)top * a + (float)bottom * (1.0f - a)); };
    return juce::Colour (mix (overlay.getRed(), base.getRed()), mix (overlay.getGreen(), base.getGreen()),
                         mix (overlay.getBlue(), base.getBlue()));
}

/** True when two colours differ by at most one step in each channel (blending rounds). */
inline bool nearlyEqual (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1 && std::abs (a.getBlue() - b.getBlue()) <= 1 && std::abs (a.getAlpha() - b.getAlpha()) <= 1;
}
} // namespace widget_pixels
