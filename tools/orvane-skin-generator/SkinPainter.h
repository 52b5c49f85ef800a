#pragma once

#include "KSystemScale.h"
#include "SkinStyle.h"

#include "plugin/ui/LoudnessStrip.h"

/** Draws the images of a shipped skin in the colours and sizes of its style. */
class SkinPainter
{
public:
    explicit SkinPainter (const SkinStyle& style);

    /** Pixels above the bar's top (and below its end) that a scale image adds for its numbers. */
    static constexpr int scalePadding = 8;

    /** A K-System scale to print beside a bar of the style's length: ticks on every segment boundary,
        numbers on the K scale (dBFS for "Normal") coloured by zone and a zone band along the bar.
        facingRight puts the ticks on the image's right edge (a scale left of the bars). */
    juce::Image graduation (const KSystemScale& scale, bool facingRight) const;

    /** A button face: off, on (lit) or over (lit, lighter). */
    juce::Image button (const juce::String& text, juce::Colour led, int state) const;

    /** A state label face of a given width: 0 off, 1 on (alarm), 2 active. */
    juce::Image label (int width, int state) const;

    /** A needle meter's scale from -1 to +1 with a caption; the needle moves over it. */
    juce::Image needleScale (const juce::String& caption, bool isCorrelation) const;
    /** The needle image. */
    juce::Image needle() const;
    /** Needle margins in pixels within the needle scale: left inset of the path, y of the needle. */
    int needleSpacingLeft() const { return 8; }
    int needleSpacingTop() const;

    /** The face of the loudness strip: the wells of the two bars with their captions, the loudness scale
        under them (the strip's own scale, so that the printed numbers and the bars agree), the readout
        boxes with their captions and the target, unit and transport boxes. */
    juce::Image loudnessStrip (const orvane::LoudnessStrip::Geometry& geometry) const;

    /** Fonts of the printed texts. */
    juce::Font font (float height, bool bold) const;

    /** Fills a panel area with the style's gradient and a one-pixel edge. */
    void fillPanel (juce::Graphics& g, juce::Rectangle<int> area) const;

    /** The y offset in pixels, from the bar's top, of the boundary under segment i (-1: the top edge). */
    int boundaryOffset (const KSystemScale& scale, int segmentIndex) const;

private:
    const SkinStyle& style;
};
