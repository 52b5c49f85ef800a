/*
 * Lays out a fixed set of meter widgets with constant readings, so that a single picture shows
 * their variants side by side. The constructor does all the work: it sizes the board, adds the
 * bars through addBar(), then gives them their levels and places the needle meters and labels with
 * images drawn here in code. Captions are not components: addCaption() only stores them and
 * paint() draws them. Positions are absolute pixels, so a widget that moves needs its caption
 * moved too, except for the bars, whose captions addBar() derives.
 */
#include "WidgetDemoBoard.h"

namespace
{
namespace MeterOrientation = quarn::widgets::MeterOrientation;

// The coordinates in the constructor are written for this size; nothing is rearranged when it
// changes.
constexpr int boardWidth = 740;
constexpr int boardHeight = 530;
constexpr int segmentUnit = 3;
constexpr int barThickness = 14;
constexpr int kTwentyCrestFactor = 20;

/** The zone colours a skin gives the K-20 scale: red, amber, green and nonlinear. */
juce::Array<juce::Colour> zoneColours()
{
    return {juce::Colour::fromHSV (0.0f, 1.0f, 1.0f, 1.0f), juce::Colour::fromHSV (0.18f, 1.0f, 1.0f, 1.0f),
            juce::Colour::fromHSV (0.3f, 1.0f, 1.0f, 1.0f), juce::Colour::fromHSV (0.3f, 0.4f, 0.8f, 1.0f)};
}

juce::Image labelImage (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 56, 18, true);
    juce::Graphics g (image);
    g.setColour (colour);
    // Half a pixel is taken off each side so that the outline below, 1 pixel wide and centred on
    // the edge, covers whole pixels and stays sharp.
    g.fillRoundedRectangle (image.getBounds().toFloat().reduced (0.5f), 3.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (image.getBounds().toFloat().reduced (0.5f), 3.0f, 1.0f);
    return image;
}

juce::Image needleScale (int width, int height, bool centreZero)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff202830), 0.0f, 0.0f, juce::Colour (0xff101418), 0.0f, (float)height, false));
    g.fillAll();
    g.setColour (juce::Colour (0xff8090a0));
    for (int tick = 0; tick <= 10; ++tick)
    {
        // Ticks mark the middle of a needle 3 pixels wide that travels between margins of 4
        // pixels. With a width of 200, tick 0 is at 5, tick 5 at 5 + 945 / 10 = 99 and tick 10 at
        // 194, where the needle covers 193 to 195.
        const int x = 4 + 1 + (tick * (width - 8 - 3)) / 10;
        // The end ticks are long in both scales, the middle one only with centreZero: 10 against 5
        // pixels at a height of 20. They rise from the bottom edge.
        const int length = (tick == 5 && centreZero) || tick == 0 || tick == 10 ? height / 2 : height / 4;
        g.fillRect (x, height - length, 1, length);
    }
    return image;
}

juce::Image needleImage (int height)
{
    // The width of 3 is also built into the tick positions of needleScale(), so the two change
    // together.
    juce::Image image (juce::Image::ARGB, 3, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xffffd040));
    return image;
}
} // namespace

WidgetDemoBoard::WidgetDemoBoard()
{
    // An opaque component promises to cover its whole area, which paint() keeps by filling the
    // background first.
    setOpaque (true);
    setSize (boardWidth, boardHeight);

    addCaption ("continuous", {30, 8, 120, 16});
    addCaption ("discrete", {170, 8, 120, 16});
    addBar (false, MeterOrientation::vertical, 40, 40, "2 vertical");
    addBar (false, MeterOrientation::verticalInverted, 100, 40, "3 inverted");
    addBar (true, MeterOrientation::vertical, 180, 40, "2 vertical");
    addBar (true, MeterOrientation::verticalInverted, 240, 40, "3 inverted");
    addBar (false, MeterOrientation::horizontal, 330, 40, "continuous 0 (horizontal)");
    addBar (false, MeterOrientation::horizontalInverted, 330, 95, "continuous 1 (horizontal inverted)");
    addBar (true, MeterOrientation::horizontal, 330, 150, "discrete 0 (horizontal)");
    addBar (true, MeterOrientation::horizontalInverted, 330, 205, "discrete 1 (horizontal inverted)");

    auto& disabled = addBar (false, MeterOrientation::vertical, 690, 40, "disabled");
    addCaption ("K-20 scale, readings: average -22.4 dBFS (hold -20.0), peak -9.2 dBFS (hold -3.1)", {30, 380, 600, 16});
    disabled.setEnabled (false);

    // Readings of a program a little below the K-20 reference: the average as the filled bar with its hold
    // mark, the sample peak as a marker with its own hold mark.
    for (auto* bar : bars)
        bar->setLevels (-22.4f, -20.0f, -9.2f, -3.1f);

    stereoMeter.setImages (needleScale (200, 20, true), needleImage (12), 4, 4);
    stereoMeter.setBounds (30, 430, 200, 20);
    stereoMeter.setValue (0.62f);
    addAndMakeVisible (stereoMeter);
    addCaption ("needle meter, value 0.62", {30, 410, 240, 16});

    correlationMeter.setImages (needleScale (200, 20, false), needleImage (12), 4, 4);
    correlationMeter.setBounds (30, 490, 200, 20);
    correlationMeter.setValue (0.9f);
    addAndMakeVisible (correlationMeter);
    addCaption ("needle meter, value 0.9", {30, 470, 240, 16});

    const auto off = labelImage (juce::Colour (0xff303840));
    const auto on = labelImage (juce::Colour (0xffb02020));
    // The casts give the list one element type; overflow meters and peak labels are different
    // classes that share StateLabel as their base.
    for (auto* label : {static_cast<quarn::widgets::StateLabel*> (&overflowsOn), static_cast<quarn::widgets::StateLabel*> (&overflowsOff),
                        static_cast<quarn::widgets::StateLabel*> (&peakOn), static_cast<quarn::widgets::StateLabel*> (&peakOff)})
    {
        label->setAttributes (off, on, on, "a0a0a0", "ffffff", "ffff00", 4, 2, 12.0f);
        addAndMakeVisible (label);
    }
    overflowsOn.setBounds (330, 430, 56, 18);
    overflowsOn.setOverflows (3);
    overflowsOff.setBounds (400, 430, 56, 18);
    overflowsOff.setOverflows (0);
    addCaption ("overflows 3 / 0", {330, 410, 160, 16});

    peakOn.setBounds (330, 490, 56, 18);
    peakOn.updateLevel (-0.1f);
    peakOff.setBounds (400, 490, 56, 18);
    peakOff.updateLevel (-20.0f);
    addCaption ("K-20 peaks -0.1 / -20 dBFS", {330, 470, 200, 16});
}

quarn::widgets::MeterBar& WidgetDemoBoard::addBar (bool discrete, int orientation, int x, int y, const juce::String& caption)
{
    // The array owns the bar; adding it to the board as a child does not pass ownership. The array
    // is a member, so the bars are deleted before the board's Component base.
    auto* bar = bars.add (new orvane::MeterBar());
    bar->buildSegments (kTwentyCrestFactor, discrete, false, orientation, segmentUnit, zoneColours());
    bar->setSegmentWidth (barThickness);
    bar->setTopLeftPosition (x, y);
    addAndMakeVisible (bar);

    // Relies on the numbering of the orientations, also seen in the captions: 0 and 1 are
    // horizontal, 2 and 3 vertical.
    const bool vertical = orientation >= MeterOrientation::vertical;
    if (vertical)
        addCaption (caption, {x + bar->getWidth() / 2 - 30, bar->getBottom() + 4, 60, 16}, juce::Justification::centred);
    else
        addCaption (caption, {x, bar->getBottom() + 2, bar->getWidth(), 16});
    return *bar;
}

void WidgetDemoBoard::addCaption (const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    captions.add ({text, area, justification});
}

void WidgetDemoBoard::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a2e33));
    g.setColour (juce::Colour (0xffc8ccd0));
    g.setFont (juce::Font (12.0f));
    // The final false turns off the ellipsis, so text too long for its area is not shortened with
    // dots.
    for (const auto& caption : captions)
        g.drawText (caption.text, caption.area, caption.justification, false);
}
