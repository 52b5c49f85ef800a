/*
 * Draws the still images of a meter skin with JUCE software graphics: the loudness strip, the
 * level graduation, buttons, channel labels, and the needle meters with their needle. Image
 * methods start from a cleared ARGB image, paint in back-to-front order and return it, reading
 * sizes and colours from the shared style and changing no member, so they can be called in any
 * order. What must line up with moving parts is computed from the same source as those parts: the
 * strip from the geometry passed in, the graduation from the scale's segments, the needle dial
 * from the needle's own size.
 */
#include "SkinPainter.h"

namespace
{
// Shared by the needle image and by the dial arithmetic, so that a needle's middle column lands on
// the ticks. A new size belongs here, not in needle() alone.
constexpr int needleImageWidth = 3;
constexpr int needleImageHeight = 16;

/** A number on the K scale in tenths, printed as the meter's scale shows it. */
juce::String scaleText (int tenths, bool withDecimal)
{
    const auto value = tenths / 10.0;

    if (withDecimal)
        return (tenths > 0 ? "+" : "") + juce::String (value, 1);

    return (tenths > 0 ? "+" : "") + juce::String (juce::roundToInt (value));
}
} // namespace

SkinPainter::SkinPainter (const SkinStyle& s) :
    style (s)
{
}

juce::Font SkinPainter::font (float height, bool bold) const
{
    // The typeface is looked up by name on the machine that runs the generator. Where it is
    // missing, JUCE substitutes another one, and text widths in the images change with it.
    return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Image SkinPainter::loudnessStrip (const orvane::LoudnessStrip::Geometry& geometry) const
{
    using orvane::LoudnessStrip;
    juce::Image image (juce::Image::ARGB, geometry.width, geometry.height, true);
    juce::Graphics g (image);
    fillPanel (g, {0, 0, geometry.width, geometry.height});

    g.setFont (font (style.scaleFontHeight, true));
    const std::pair<const char*, juce::Rectangle<int>> bars[] = {{"M", geometry.momentaryBar}, {"S", geometry.shortTermBar}};
    for (const auto& [caption, bar] : bars)
    {
        g.setColour (style.well);
        // The well reaches one pixel beyond the bar on each side, which leaves a dark rim around
        // the bar's own area.
        g.fillRect (bar.expanded (1));
        g.setColour (style.dimText);
        g.drawText (caption, juce::Rectangle<int> (0, bar.getY(), bar.getX() - 6, bar.getHeight()), juce::Justification::centredRight, false);
    }

    // Ticks every 10 LU under the bars, numbered in LUFS.
    const auto& numbers = geometry.scaleNumbers;
    // The small tolerance keeps the topmost tick: repeated float additions may end slightly above
    // the highest value, and a plain comparison would then drop it.
    for (float lufs = LoudnessStrip::scaleLowestLufs; lufs <= LoudnessStrip::scaleHighestLufs + 0.01f; lufs += LoudnessStrip::scaleStepLu)
    {
        // Tick positions come from the momentary bar alone, so they fit the short-term bar only
        // while both have the same left edge and width.
        const auto x = LoudnessStrip::scaleX (lufs, geometry.momentaryBar);
        g.setColour (style.dimText);
        g.fillRect (juce::Rectangle<float> (x - 0.5f, (float)numbers.getY(), 1.0f, 3.0f));
        const auto text = juce::String ((int)lufs);
        g.drawText (text, juce::Rectangle<float> (x - 20.0f, (float)numbers.getY() + 2.0f, 40.0f, (float)numbers.getHeight()),
                    juce::Justification::centred, false);
    }

    // The readout boxes with their captions, and the target and unit boxes.
    const int cellWidth = geometry.readouts.getWidth() / 6;
    // The area passed in includes the caption: its top captionHeight pixels hold the text on the
    // bare panel, and only the rest becomes the framed well.
    const auto box = [&] (juce::Rectangle<int> area, const juce::String& caption, juce::Justification justification)
    {
        g.setColour (style.well);
        g.fillRect (area.withTrimmedTop (geometry.captionHeight));
        g.setColour (style.panelEdge.brighter (0.1f));
        g.drawRect (area.withTrimmedTop (geometry.captionHeight), 1);
        g.setColour (style.dimText);
        g.setFont (font (style.scaleFontHeight, true));
        g.drawText (caption, area.withHeight (geometry.captionHeight).reduced (3, 0), justification, false);
    };
    // The cell width is a whole-number division, so up to five pixels stay unused at the right:
    // 305 pixels give six cells of 50 and 5 left over. Each box is inset by one pixel on both
    // sides, leaving two between neighbours.
    for (int i = 0; i < 6; ++i)
        box ({geometry.readouts.getX() + i * cellWidth + 1, geometry.readouts.getY(), cellWidth - 2, geometry.readouts.getHeight()},
             LoudnessStrip::readoutCaption (i), juce::Justification::centredLeft);
    box (geometry.target, "TARGET", juce::Justification::centred);
    box (geometry.unit, "READ AS", juce::Justification::centred);
    box (geometry.transport, "TRANSPORT", juce::Justification::centred);
    return image;
}

void SkinPainter::fillPanel (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // Equal x values make the gradient purely vertical, and its ends sit on the area's own top and
    // bottom, so a panel of any height shows the full colour range. The edge comes last because
    // the fill would cover it.
    g.setGradientFill (juce::ColourGradient (style.panelTop, 0.0f, (float)area.getY(),
                                             style.panelBottom, 0.0f, (float)area.getBottom(), false));
    g.fillRect (area);
    g.setColour (style.panelEdge);
    g.drawRect (area, 1);
}

// Distance in pixels from the top of the bar to the lower edge of the given segment, without
// scalePadding. With heights of 2 and 3 units and a segmentUnit of 4, index 0 gives 8 and index 1
// gives 20. A negative index gives 0, and one past the end gives the whole length.
int SkinPainter::boundaryOffset (const KSystemScale& scale, int segmentIndex) const
{
    int offset = 0;
    const auto& segments = scale.getSegments();

    for (int i = 0; i <= segmentIndex && i < (int)segments.size(); ++i)
        offset += segments[(size_t)i].heightUnits * style.segmentUnit;

    return offset;
}

//==============================================================================
juce::Image SkinPainter::graduation (const KSystemScale& scale, bool facingRight) const
{
    // The padding above and below the bar makes room for the end numbers, which are centred on
    // their ticks and would otherwise be cut in half. A bar placed beside this image must
    // therefore start scalePadding below the image's top.
    const auto width = style.scaleWidth;
    const auto height = style.barLength() + 2 * scalePadding;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    const auto& segments = scale.getSegments();
    const auto c = scale.getCrestFactorTenths();
    const auto expanded = scale.getIsExpanded();
    const int bandWidth = 3;
    // The zone band lies on the side towards the bar: the right edge when facingRight, else the
    // left. Ticks and numbers extend away from it.
    const int bandX = facingRight ? width - bandWidth : 0;
    const int tickBase = facingRight ? width - bandWidth - 1 : bandWidth + 1;

    // The zone band: each segment's rows in its zone colour.
    for (size_t i = 0; i < segments.size(); ++i)
    {
        // Each segment starts where the previous one ended, so the band has no gaps.
        const auto top = scalePadding + (i == 0 ? 0 : boundaryOffset (scale, (int)i - 1));
        const auto bottom = scalePadding + boundaryOffset (scale, (int)i);
        g.setColour (style.zoneColour (segments[i].zone));
        g.fillRect (bandX, top, bandWidth, bottom - top);
    }

    // Boundaries from the top edge (0 dBFS or the expanded top) to the bar's end, with the level there.
    struct Boundary
    {
        int y;
        int dbfsTenths;
        bool coarseBelow;
    };
    // N segments give N + 1 boundaries: entry 0 is the top edge and entry i + 1 the lower edge of
    // segment i. The scale must have at least one segment, since front() is read unchecked.
    std::vector<Boundary> boundaries;
    boundaries.push_back ({scalePadding, segments.front().upperTenths, segments.front().upperTenths - segments.front().lowerTenths > 10});

    for (size_t i = 0; i < segments.size(); ++i)
    {
        // Coarse means that a segment touching this boundary, above or below, spans more than 10
        // tenths, that is more than 1 dB.
        const bool coarse = segments[i].upperTenths - segments[i].lowerTenths > 10 || (i + 1 < segments.size() && segments[i + 1].upperTenths - segments[i + 1].lowerTenths > 10);
        boundaries.push_back ({scalePadding + boundaryOffset (scale, (int)i), segments[i].lowerTenths, coarse});
    }

    // In tenths: a number every 0.5 dB on the expanded scale, every 2 dB on the normal one.
    const auto numberStep = expanded ? 5 : 20;
    const auto textHeight = style.scaleFontHeight;
    // Smallest distance between two number centres; a text height of 10 gives 11.5, rounded up to
    // 12. The starting value of lastNumberY is far enough above the image for the first number to
    // pass this test.
    const auto smallestGap = (int)std::ceil (textHeight * 1.15f);
    int lastNumberY = -1000;
    g.setFont (font (textHeight, true));

    for (size_t i = 0; i < boundaries.size(); ++i)
    {
        const auto& b = boundaries[i];
        // Level relative to the reference: with a crest factor of 200 tenths, -200 dBFS tenths
        // gives k = 0 and 0 dBFS gives 200, printed as "+20".
        const auto k = b.dbfsTenths + c;
        const bool isEnd = i == 0 || i + 1 == boundaries.size();
        const bool wantsNumber = isEnd || b.coarseBelow || k % numberStep == 0;
        // A number needs room after the previous one and must also leave room for the bottom one.
        // With a gap of 12 and the last boundary at y = 300, a number at 290 is left out so that
        // the end of the scale can still be labelled.
        const bool placesNumber = wantsNumber && b.y - lastNumberY >= smallestGap && (i + 1 == boundaries.size() || boundaries.back().y - b.y >= smallestGap || isEnd);

        // Length ranks the ticks: 6 with a number, 4 on whole decibels (half decibels when
        // expanded), 2 elsewhere.
        const auto tickLength = placesNumber ? 6 : (k % (expanded ? 5 : 10) == 0 ? 4 : 2);
        // Boundary i is the lower edge of segment i - 1, hence the shift; the top edge is asked
        // for as -1.
        const auto zoneColour = style.zoneColour (scale.zoneAtBoundary ((int)i - 1));
        g.setColour (placesNumber ? style.text : style.dimText);
        g.fillRect (facingRight ? tickBase - tickLength + 1 : tickBase, b.y, tickLength, 1);

        if (!placesNumber)
            continue;

        lastNumberY = b.y;
        // Without a crest factor k is plain dBFS, so its zero is not a reference level and keeps
        // its zone colour.
        const bool isReference = c != 0 && k == 0;
        const auto text = scaleText (c == 0 ? b.dbfsTenths : k, expanded);
        // The text stays clear of the longest tick on both sides, and the box is centred on the
        // tick's row.
        const auto textArea = juce::Rectangle<float> (facingRight ? 0.0f : (float)(tickBase + 7),
                                                      (float)b.y - textHeight * 0.5f - 1.0f,
                                                      (float)(width - bandWidth - 8), textHeight + 2.0f);
        g.setColour (isReference ? juce::Colours::white : zoneColour.brighter (0.15f));
        g.setFont (font (textHeight, true));
        g.drawText (text, textArea, facingRight ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
    }

    return image;
}

//==============================================================================
juce::Image SkinPainter::button (const juce::String& text, juce::Colour led, int state) const
{
    const auto w = style.buttonWidth;
    const auto h = style.buttonHeight;
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The half-pixel inset puts the one-pixel outline on pixel centres; on whole coordinates it
    // would blur over two rows.
    const auto area = juce::Rectangle<float> (0.5f, 0.5f, (float)w - 1.0f, (float)h - 1.0f);
    // State 0 is unlit. States 1 and 2 are both lit and differ only in the face, darkened for 1
    // and brightened for 2.
    const bool lit = state != 0;

    auto face = style.buttonFace;
    if (state == 1)
        face = face.darker (0.35f);
    else if (state == 2)
        face = face.brighter (0.25f);

    g.setGradientFill (juce::ColourGradient (face.brighter (0.18f), 0.0f, 0.0f, face.darker (0.25f), 0.0f, (float)h, false));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (lit ? led.withAlpha (0.8f) : style.panelEdge.brighter (0.2f));
    g.drawRoundedRectangle (area, 3.0f, 1.0f);

    auto textArea = area;
    // An unlit lamp keeps a dim, greyed tint of its colour, so the button still shows which colour
    // it will light in.
    const auto lamp = lit ? led : led.withMultipliedBrightness (0.25f).withMultipliedSaturation (0.5f);

    // Both lamp shapes also set textArea, because the room left for the text depends on where the
    // lamp sits.
    if (style.lampAsStripe)
    {
        const auto stripe = juce::Rectangle<float> (4.0f, (float)h - 4.0f, (float)w - 8.0f, 2.0f);
        g.setColour (lamp);
        g.fillRect (stripe);
        textArea = area.reduced (3.0f, 0.0f).withTrimmedBottom (3.0f);
    }
    else
    {
        // A button 20 pixels high gets a lamp 6 wide at x = 6 and y = 7, and its text starts at x
        // = 16.
        const auto ledSize = (float)h * 0.3f;
        const auto ledArea = juce::Rectangle<float> (6.0f, ((float)h - ledSize) * 0.5f, ledSize, ledSize);
        g.setColour (lamp);
        g.fillEllipse (ledArea);

        if (lit)
        {
            g.setColour (led.withAlpha (0.35f));
            g.fillEllipse (ledArea.expanded (2.0f));
        }

        textArea = area.withLeft (ledArea.getRight() + 4.0f).withTrimmedRight (4.0f);
    }

    g.setColour (lit ? juce::Colours::white : style.buttonText);
    g.setFont (font (style.buttonFontHeight, true));
    // One line only: the text may be squeezed to 85 % of its width, and what still does not fit is
    // cut short with an ellipsis.
    g.drawFittedText (text, textArea.toNearestInt(), juce::Justification::centred, 1, 0.85f);
    return image;
}

juce::Image SkinPainter::label (int width, int state) const
{
    const auto h = style.labelHeight;
    juce::Image image (juce::Image::ARGB, width, h, true);
    juce::Graphics g (image);

    // State 1 takes the colour of zone 0 and state 2 that of zone 1, both toned down to 75 %
    // brightness; other values keep the neutral fill.
    juce::Colour fill = style.well.brighter (0.08f);
    if (state == 1)
        fill = style.zoneColour (0).withMultipliedBrightness (0.75f);
    else if (state == 2)
        fill = style.zoneColour (1).withMultipliedBrightness (0.75f);

    g.setGradientFill (juce::ColourGradient (fill.brighter (0.15f), 0.0f, 0.0f, fill.darker (0.2f), 0.0f, (float)h, false));
    g.fillRect (0, 0, width, h);
    g.setColour (state == 0 ? style.panelEdge : fill.brighter (0.4f));
    g.drawRect (0, 0, width, h, 1);
    return image;
}

//==============================================================================
int SkinPainter::needleSpacingTop() const
{
    // Top of the needle's travel area, chosen so that 4 pixels remain below the needle: a dial 60
    // high gives 40.
    return style.needleHeight - needleImageHeight - 4;
}

juce::Image SkinPainter::needleScale (const juce::String& caption, bool isCorrelation) const
{
    const auto w = style.needleWidth;
    const auto h = style.needleHeight;
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    fillPanel (g, {0, 0, w, h});

    // The range of the needle's left edge, which is why the needle's width is taken off as well as
    // both margins.
    const auto travel = w - 2 * needleSpacingLeft() - needleImageWidth;
    // Maps -1..+1 to the column under the needle's middle. With a width of 203 and margins of 10
    // the travel is 180, so -1, 0 and +1 fall on 11, 101 and 191. Values outside the range are not
    // clamped.
    auto xOf = [&] (float value)
    {
        const auto v = value * 0.5f + 0.5f;
        return needleSpacingLeft() + juce::roundToInt ((float)travel * v) + needleImageWidth / 2;
    };

    const auto trackTop = needleSpacingTop() - 1;
    // The track is larger than the needle's sweep, by one pixel above and below and two at each
    // end.
    const auto trackArea = juce::Rectangle<int> (needleSpacingLeft() - 2, trackTop, w - 2 * needleSpacingLeft() + 4, needleImageHeight + 2);
    g.setColour (style.well);
    g.fillRect (trackArea);

    if (isCorrelation)
    {
        // Two thin stripes along the bottom of the track meet at zero, marking negative
        // correlation in the colour of zone 0 and positive in that of zone 2.
        g.setColour (style.zoneColour (0).withAlpha (0.35f));
        g.fillRect (juce::Rectangle<int>::leftTopRightBottom (trackArea.getX() + 1, trackArea.getBottom() - 3, xOf (0.0f), trackArea.getBottom() - 1));
        g.setColour (style.zoneColour (2).withAlpha (0.45f));
        g.fillRect (juce::Rectangle<int>::leftTopRightBottom (xOf (0.0f), trackArea.getBottom() - 3, trackArea.getRight() - 1, trackArea.getBottom() - 1));
    }

    g.setColour (style.dimText);
    for (int i = -4; i <= 4; ++i)
    {
        const auto x = xOf ((float)i / 4.0f);
        // Ticks stand at every quarter, the longer ones at -1, -0.5, 0, 0.5 and 1. The test
        // against 0 also holds for negative i, where an odd value leaves -1.
        const auto length = i % 2 == 0 ? 5 : 3;
        g.fillRect (x, trackTop + 1, 1, length);
    }

    const auto textHeight = style.scaleFontHeight;
    g.setFont (font (textHeight, true));
    g.setColour (style.dimText);
    g.drawText (caption, juce::Rectangle<int> (6, 2, w - 12, (int)textHeight + 2), juce::Justification::centredLeft, false);

    const auto numberY = trackTop - (int)textHeight - 3;
    for (auto value : {-1.0f, 0.0f, 1.0f})
    {
        const auto text = value < 0 ? juce::String ("-1") : (value > 0 ? juce::String ("+1") : juce::String ("0"));
        g.setColour (style.text);
        g.drawText (text, juce::Rectangle<int> (xOf (value) - 15, numberY, 30, (int)textHeight + 2), juce::Justification::centred, false);
    }

    // The letters sit halfway between the numbers, on the same row, and only on the dial that does
    // not show correlation.
    if (!isCorrelation)
    {
        g.setColour (style.dimText);
        g.drawText ("L", juce::Rectangle<int> (xOf (-0.5f) - 10, numberY, 20, (int)textHeight + 2), juce::Justification::centred, false);
        g.drawText ("R", juce::Rectangle<int> (xOf (0.5f) - 10, numberY, 20, (int)textHeight + 2), juce::Justification::centred, false);
    }

    return image;
}

// A bright middle column between two darker ones; that middle column is the one xOf in
// needleScale() aims at.
juce::Image SkinPainter::needle() const
{
    juce::Image image (juce::Image::ARGB, needleImageWidth, needleImageHeight, true);
    juce::Graphics g (image);
    g.setColour (style.accent.darker (0.4f));
    g.fillRect (0, 0, needleImageWidth, needleImageHeight);
    g.setColour (style.accent.brighter (0.3f));
    g.fillRect (1, 0, 1, needleImageHeight);
    return image;
}
