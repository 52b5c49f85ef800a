/*
 * Slides a needle image over a background: resized derives axis and travel, setValue turns a value
 * into a pixel position, and paint draws there.
 */
#include "quarn/widgets/NeedleMeter.h"

#include <cmath>

namespace quarn::widgets
{
NeedleMeter::NeedleMeter()
{
    // JUCE paints nothing behind an opaque component, so the background image must cover the whole
    // widget.
    setOpaque (true);
}

void NeedleMeter::setImages (const juce::Image& newBackground, const juce::Image& newNeedle, int newSpacingLeft, int newSpacingTop)
{
    background = newBackground.createCopy();
    needle = newNeedle.createCopy();
    spacingLeft = newSpacingLeft;
    spacingTop = newSpacingTop;
    resized();
}

void NeedleMeter::setValue (float value)
{
    const int offset = (int)std::lround ((float)travel * value);
    const int newPosition = offset + (isVertical ? spacingTop : spacingLeft);

    if (newPosition == position)
        return;

    position = newPosition;
    repaint();
}

void NeedleMeter::resized()
{
    isVertical = getHeight() > getWidth();

    // Height 100, margin 10 and needle height 20 leave travel 60, so value 0.5 gives offset 30 and
    // position 40.
    if (isVertical)
        travel = getHeight() - 2 * spacingTop - needle.getHeight();
    else
        travel = getWidth() - 2 * spacingLeft - needle.getWidth();
}

void NeedleMeter::paint (juce::Graphics& g)
{
    g.drawImageAt (background, 0, 0);

    if (isVertical)
        g.drawImageAt (needle, spacingLeft, position);
    else
        g.drawImageAt (needle, position, spacingTop);
}
} // namespace quarn::widgets
