/*
 * Writes one complete skin for a SkinStyle: a folder of PNG images and the XML file that places
 * them. writeTo() drives it all: it computes a Layout for two, six and five channels, adds the XML
 * groups from them, and paints the images along the way or, for those that groups share, towards
 * the end. XML and shared images meet only through file names, which are put together separately
 * in both places, so a changed name has to change in both. Image failures are collected in
 * firstError, and the XML file is written last, only if there were none.
 */
#include "SkinBuilder.h"

namespace
{
// One push button: element names both its XML element and its image files, text is painted on it,
// section indexes sectionNames and led is an ARGB colour. Buttons of one section must stand
// together in the table, because placeButtons() starts a new heading whenever the section changes.
struct ButtonInfo
{
    const char* element;
    const char* text;
    int section;
    juce::uint32 led;
};

// The buttons in the order they are laid out, with the section they belong to and their lamp colour.
const ButtonInfo buttonInfos[] = {
    {"button_k20", "K-20", 0, 0xffffb43c},
    {"button_k14", "K-14", 0, 0xffffb43c},
    {"button_k12", "K-12", 0, 0xffffb43c},
    {"button_normal", "Normal", 0, 0xffffb43c},
    {"button_itu", "ITU", 1, 0xff6ee06e},
    {"button_rms", "RMS", 1, 0xff6ee06e},
    {"button_expand", "Expand", 2, 0xff5ad2f0},
    {"button_peaks", "Peaks", 2, 0xff5ad2f0},
    {"button_hold", "Hold", 2, 0xff5ad2f0},
    {"button_discrete", "Discrete", 2, 0xff5ad2f0},
    {"button_mono", "Mono", 3, 0xff7aa2ff},
    {"button_flip", "Flip", 3, 0xff7aa2ff},
    {"button_dim", "Dim", 3, 0xffffc040},
    {"button_mute", "Mute", 3, 0xffff4848},
    {"button_reset", "Reset", 4, 0xfff0f0f0},
    {"button_skin", "Skin", 4, 0xfff0f0f0},
    {"button_validate", "Validate", 4, 0xfff0f0f0},
    {"button_about", "About", 4, 0xfff0f0f0},
};

const char* const sectionNames[] = {"METERING", "AVERAGE", "VIEW", "OUTPUT", "TOOLS"};

struct ModeInfo
{
    int crestFactor;
    const char* suffix;
    const char* title;
};

const ModeInfo modes[] = {{0, "normal", "Normal"}, {12, "k12", "K-12"}, {14, "k14", "K-14"}, {20, "k20", "K-20"}};

// Indexed by channel, like the bars of a Layout; suffixes, captions and bars must keep one order,
// or a bar gets another channel's name.
const char* const surroundSuffixes[] = {"_left", "_right", "_center", "_lfe", "_ls", "_rs"};
const char* const surroundCaptions[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
// 5.0: the same channels without the LFE.
const char* const fivePointZeroSuffixes[] = {"_left", "_right", "_center", "_ls", "_rs"};
const char* const fivePointZeroCaptions[] = {"L", "R", "C", "Ls", "Rs"};

const char* const labelKinds[] = {"label_over", "label_peak", "label_true_peak"};
const char* const labelCaptions[] = {"OVER", "PEAK", "TRUE PK"};

// Indexed by 2 * expanded + peaks: expanded without peaks is 2 * 1 + 0 = 2,
// image_expanded_no_peaks.
const char* const backgroundAttributes[] = {"image_no_peaks", "image_peaks", "image_expanded_no_peaks",
                                            "image_expanded_peaks"};

juce::String hexColour (juce::Colour colour)
{
    return colour.toDisplayString (false).toLowerCase();
}
} // namespace

// The painter is made from the member, not from the argument, so the class has to declare style
// before painter: members are initialised in the order of their declaration.
SkinBuilder::SkinBuilder (const SkinStyle& s) :
    style (s), painter (style)
{
}

//==============================================================================
void SkinBuilder::placeButtons (Layout& layout, int x, int y) const
{
    const auto bw = style.buttonWidth;
    const auto bh = style.buttonHeight;
    const auto gap = style.buttonGap;

    // Two columns under section headings. y is the top of the current row and moves on only when a
    // row is finished: with y = 100 and buttons 20 high, the heading METERING stands at 100, its
    // four buttons at 116 and 142, and the heading AVERAGE at 168.
    if (style.arrangement == SkinStyle::Arrangement::beside)
    {
        const auto headingHeight = 16;
        int section = -1, column = 0;

        for (const auto& info : buttonInfos)
        {
            if (info.section != section)
            {
                if (section >= 0)
                    y += bh + 6;
                section = info.section;
                column = 0;
                layout.buttonHeadings.add ({sectionNames[section], y});
                y += headingHeight;
            }
            else if (column == 2)
            {
                column = 0;
                y += bh + 6;
            }

            layout.buttons.add ({info.element, {x + column * (bw + gap), y, bw, bh}});
            ++column;
        }
    }
    else
    {
        int index = 0;

        for (const auto& info : buttonInfos)
        {
            // Six to a row without regard to sections: the eighteen buttons fill three rows, and
            // index 7 lands in row 1, column 1. buttonHeadings stays empty, so background() draws
            // no headings.
            const auto row = index / 6, column = index % 6;
            layout.buttons.add ({info.element, {x + column * (bw + gap), y + row * (bh + gap), bw, bh}});
            ++index;
        }
    }
}

// Computes the rectangles of one skin window from the style, in pixels from the top-left corner.
// background() paints by them and the add methods write them to the XML, so both agree. It works
// down from the header to the label rows and bars, then places buttons and needle meters, and
// takes the height last from what was placed.
SkinBuilder::Layout SkinBuilder::makeLayout (int numberOfChannels) const
{
    Layout layout;
    const auto m = style.margin;
    const auto length = style.barLength();
    const auto pad = SkinPainter::scalePadding;
    // Two scales, each two pixels from the bars, and the bars with a gap between neighbours:
    // scales 30 wide and six bars 20 wide with gaps of 4 give 2 * 32 + 120 + 20 = 204.
    const auto meterWidth = 2 * (style.scaleWidth + 2) + numberOfChannels * style.barWidth + (numberOfChannels - 1) * style.barGap;
    const auto buttonsWidth = style.arrangement == SkinStyle::Arrangement::beside
                                  ? 2 * style.buttonWidth + style.buttonGap
                                  : 6 * style.buttonWidth + 5 * style.buttonGap;

    // Buttons below the meters fix the window's width, so the meter block is centred over them and
    // has to be no wider than they are to stay inside the margins.
    int meterX = m;
    if (style.arrangement == SkinStyle::Arrangement::below)
        meterX = m + (buttonsWidth - meterWidth) / 2;

    auto y = style.headerHeight + 8;
    for (int row = 0; row < 3; ++row)
        layout.labelRows.add (y + row * (style.labelHeight + 2));

    layout.barsTop = y + 3 * (style.labelHeight + 2) + 6;
    layout.scaleLeft = {meterX, layout.barsTop - pad, style.scaleWidth, length + 2 * pad};

    auto x = meterX + style.scaleWidth + 2;
    for (int channel = 0; channel < numberOfChannels; ++channel)
    {
        layout.bars.add ({x, layout.barsTop, style.barWidth, length});
        x += style.barWidth + style.barGap;
    }

    const auto barsLeft = layout.bars.getFirst().getX();
    const auto barsRight = layout.bars.getLast().getRight();
    // The summed bar is as wide as two bars and their gap in every layout. Centred on the bars, it
    // covers both stereo bars exactly and, with six channels, bars 2 and 3: bars 20 wide with gaps
    // of 4 that start at 0 end at 140, and (0 + 140 - 44) / 2 = 48.
    const auto summedWidth = 2 * style.barWidth + style.barGap;
    layout.summedBar = {(barsLeft + barsRight - summedWidth) / 2, layout.barsTop, summedWidth, length};
    layout.scaleRight = {barsRight + 2, layout.barsTop - pad, style.scaleWidth, length + 2 * pad};
    layout.legend = {barsLeft - 20, layout.barsTop + length + 6, barsRight - barsLeft + 40, 14};

    if (style.arrangement == SkinStyle::Arrangement::beside)
    {
        const auto buttonsX = layout.scaleRight.getRight() + 16;
        placeButtons (layout, buttonsX, style.headerHeight + 8);
        // The last button marks the end of the button column, so placeButtons() has to come first.
        // The window then ends below the legend or below the needle meters, whichever reaches
        // further down.
        auto needleY = layout.buttons.getLast().second.getBottom() + 16;
        layout.stereoMeter = {buttonsX, needleY, style.needleWidth, style.needleHeight};
        layout.correlationMeter = layout.stereoMeter.translated (0, style.needleHeight + 10);
        layout.width = buttonsX + buttonsWidth + m;
        layout.height = juce::jmax (layout.legend.getBottom(), layout.correlationMeter.getBottom()) + m;
    }
    else
    {
        const auto needleY = layout.legend.getBottom() + 6;
        layout.stereoMeter = {m, needleY, style.needleWidth, style.needleHeight};
        layout.correlationMeter = {m + buttonsWidth - style.needleWidth, needleY, style.needleWidth, style.needleHeight};
        placeButtons (layout, m, layout.stereoMeter.getBottom() + 8);
        layout.width = buttonsWidth + 2 * m;
        layout.height = layout.buttons.getLast().second.getBottom() + m;
    }

    // The strip's switch in the header, after the product name.
    const auto nameWidth = juce::roundToInt (painter.font ((float)style.headerHeight * 0.45f, true).getStringWidthFloat ("ORVANE"));
    // The name is measured in the font that background() draws it with; the factor 0.45 has to
    // stay the same in both, or the space between the name and the switch changes.
    layout.loudnessButton = {m + nameWidth + 14, (style.headerHeight - style.buttonHeight) / 2, style.buttonWidth, style.buttonHeight};

    return layout;
}

//==============================================================================
bool SkinBuilder::writeImage (const juce::String& fileName, const juce::Image& image)
{
    const auto file = imageFolder.getChildFile (fileName);
    // FileOutputStream appends to a file that exists, so the old one has to go first. A failure
    // does not stop the run: the first one is kept in firstError, which writeTo() checks at the
    // end, so its callers here ignore the result.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (stream.failedToOpen() || !png.writeImageToStream (image, stream))
    {
        if (firstError.isEmpty())
            firstError = "cannot write " + file.getFullPathName();
        return false;
    }

    return true;
}

// Paints the fixed part of the window for one combination of mode, averaging, range and peaks.
// Each combination needs its own image because its texts and the place of the well are painted in.
// Bars, buttons, scales and needle meters are left out, since the XML places them as elements of
// their own.
juce::Image SkinBuilder::background (const Layout& layout, bool isSurround, bool isItu, int crestFactor,
                                     bool isExpanded, bool showPeaks) const
{
    juce::Image image (juce::Image::ARGB, layout.width, layout.height, true);
    juce::Graphics g (image);
    painter.fillPanel (g, {0, 0, layout.width, layout.height});

    // Header: the product, the metering mode and the averaging algorithm.
    const auto m = style.margin;
    const auto header = juce::Rectangle<int> (m, 0, layout.width - 2 * m, style.headerHeight);
    g.setColour (style.panelEdge);
    g.fillRect (m, style.headerHeight - 1, layout.width - 2 * m, 1);
    g.setColour (style.text);
    g.setFont (painter.font ((float)style.headerHeight * 0.45f, true));
    g.drawText ("ORVANE", header, juce::Justification::centredLeft, false);

    juce::String mode;
    for (const auto& info : modes)
        if (info.crestFactor == crestFactor)
            mode = info.title;

    const juce::String average = isItu ? "ITU-R BS.1770-1" : "RMS";
    g.setColour (style.accent);
    g.setFont (painter.font ((float)style.headerHeight * 0.4f, true));
    // Measured while the mode's font is still set: the average text, drawn next in a smaller font,
    // ends this far from the header's right edge, so the two do not overlap.
    const auto modeWidth = juce::roundToInt (g.getCurrentFont().getStringWidthFloat (mode + "  ")) + 4;
    g.drawText (mode, header, juce::Justification::centredRight, false);
    g.setColour (style.dimText);
    g.setFont (painter.font ((float)style.headerHeight * 0.28f, true));
    g.drawText (average + (isExpanded ? "  |  EXPANDED" : ""), header.withTrimmedRight (modeWidth),
                juce::Justification::centredRight, false);

    // The well behind the bars in use.
    juce::Rectangle<int> wellArea;
    if (isItu)
        wellArea = layout.summedBar;
    else
        for (const auto& bar : layout.bars)
            wellArea = wellArea.isEmpty() ? bar : wellArea.getUnion (bar);

    // The well reaches 3 pixels past the bars but 5 below them, and its frame is one pixel further
    // out on each side: a bar area from x = 100 has its well from 97 and its frame from 96.
    g.setColour (style.well);
    g.fillRect (wellArea.expanded (3).withBottom (wellArea.getBottom() + 5));
    g.setColour (style.panelEdge.brighter (0.1f));
    g.drawRect (wellArea.expanded (4).withBottom (wellArea.getBottom() + 6), 1);

    // Captions of the three label rows.
    g.setFont (painter.font (style.scaleFontHeight, true));
    for (int row = 0; row < 3; ++row)
    {
        g.setColour (style.dimText);
        g.drawText (labelCaptions[row], juce::Rectangle<int> (2, layout.labelRows[row], wellArea.getX() - 8, style.labelHeight),
                    juce::Justification::centredRight, false);
    }

    // Under the bars: the channel names (surround) and what the bars show.
    g.setColour (style.dimText);
    if (isSurround && !isItu)
        for (int channel = 0; channel < layout.bars.size(); ++channel)
            g.drawText ((layout.bars.size() == 5 ? fivePointZeroCaptions : surroundCaptions)[channel], layout.bars[channel].withY (layout.legend.getY()).withHeight (layout.legend.getHeight()),
                        juce::Justification::centred, false);

    const juce::String shows = juce::String (isItu ? "LOUDNESS" : "AVERAGE") + (showPeaks ? " + PEAK" : "");
    // The channel names take the legend's line, so the text about what the bars show moves one
    // line down; without channel names, in stereo or with ITU, it keeps the first line.
    const auto legendArea = isSurround && !isItu ? layout.legend.translated (0, layout.legend.getHeight()) : layout.legend;
    g.setColour (showPeaks ? style.text : style.dimText);
    g.drawText (shows, legendArea, juce::Justification::centred, false);

    // Section headings of the buttons.
    g.setColour (style.dimText);
    for (const auto& heading : layout.buttonHeadings)
        g.drawText (heading.first, juce::Rectangle<int> (layout.buttons.getFirst().second.getX(), heading.second, 2 * style.buttonWidth + style.buttonGap, 14),
                    juce::Justification::centredLeft, false);

    return image;
}

//==============================================================================
void SkinBuilder::setPosition (juce::XmlElement& element, const Layout& layout, juce::Rectangle<int> area) const
{
    element.setAttribute ("x", area.getX());
    // Counted from the bottom, y is the distance between the lower edges of window and area: an
    // area 50 high at 100 in a window 600 high gets 600 - 100 - 50 = 450. The root's origin_of_y
    // tells which way the skin counts.
    element.setAttribute ("y", style.yFromBottom ? layout.height - area.getY() - area.getHeight() : area.getY());
}

// Adds a meter and its three labels for the summed bar, which gets no suffix, and for each
// channel. The layout must have been made for the same numberOfChannels, since bars are taken by
// index; a count other than 2 or 5 is treated as six channels.
void SkinBuilder::addMeterElements (juce::XmlElement& group, const Layout& layout, int numberOfChannels)
{
    auto addChannel = [&] (const juce::String& suffix, juce::Rectangle<int> bar)
    {
        auto* meter = group.createNewChildElement ("meter_orvane" + suffix);
        setPosition (*meter, layout, bar);
        meter->setAttribute ("segment_width", bar.getWidth());
        meter->setAttribute ("vertical", "true");

        // Labels share images by width alone, so this stem has to match the label files that
        // writeTo() paints: bars 20 wide use label_20_off.png and label_20_on.png.
        const auto labelImage = "label_" + juce::String (bar.getWidth());

        for (int row = 0; row < 3; ++row)
        {
            auto* label = group.createNewChildElement (labelKinds[row] + suffix);
            setPosition (*label, layout, {bar.getX(), layout.labelRows[row], bar.getWidth(), style.labelHeight});
            label->setAttribute ("image_off", labelImage + "_off.png");
            label->setAttribute ("image_on", labelImage + "_on.png");
            if (style.withActiveImages)
                label->setAttribute ("image_active", labelImage + "_active.png");
            label->setAttribute ("spacing_left", 3);
            label->setAttribute ("spacing_top", 1);
            label->setAttribute ("font_size", style.labelFontSize);
            label->setAttribute ("colour_off", hexColour (style.dimText));
            label->setAttribute ("colour_on", "ffffff");
            label->setAttribute ("colour_active", "101010");
        }
    };

    addChannel ({}, layout.summedBar);

    if (numberOfChannels == 2)
    {
        addChannel ("_left", layout.bars[0]);
        addChannel ("_right", layout.bars[1]);
    }
    else if (numberOfChannels == 5)
    {
        for (int channel = 0; channel < 5; ++channel)
            addChannel (fivePointZeroSuffixes[channel], layout.bars[channel]);
    }
    else
    {
        for (int channel = 0; channel < 6; ++channel)
            addChannel (surroundSuffixes[channel], layout.bars[channel]);
    }
}

// Writes the position and image names of each button and of the loudness switch, which stands in
// the header and not in buttonInfos. The images come from writeTo(), which builds the same names
// and makes the _over files under the same style flag, so attribute and file come together.
void SkinBuilder::addButtons (juce::XmlElement& group, const Layout& layout)
{
    for (const auto& button : layout.buttons)
    {
        auto* element = group.createNewChildElement (button.first);
        setPosition (*element, layout, button.second);
        element->setAttribute ("image_off", button.first + "_off.png");
        element->setAttribute ("image_on", button.first + "_on.png");
        if (style.withOverImages)
            element->setAttribute ("image_over", button.first + "_over.png");
    }

    auto* element = group.createNewChildElement ("button_loudness");
    setPosition (*element, layout, layout.loudnessButton);
    element->setAttribute ("image_off", "button_loudness_off.png");
    element->setAttribute ("image_on", "button_loudness_on.png");
    if (style.withOverImages)
        element->setAttribute ("image_over", "button_loudness_over.png");
}

void SkinBuilder::addLoudnessStrip (juce::XmlElement& group, const Layout& layout)
{
    // The geometry is computed from width and margin alone, so the width in the file name is
    // enough to tell the strips of one style apart. Layouts of equal width share a file, and a
    // repeated call for one layout, as for RMS and ITU surround, writes the same image again.
    const auto geometry = orvane::LoudnessStrip::geometryForWidth (layout.width, style.margin);
    const auto fileName = "loudness_strip_" + juce::String (layout.width) + ".png";
    writeImage (fileName, painter.loudnessStrip (geometry));

    // Positions inside the strip, from its top-left corner.
    auto* element = group.createNewChildElement (orvane::LoudnessStrip::elementName);
    element->setAttribute ("image", fileName);
    const std::pair<const char*, juce::Rectangle<int>> areas[] = {
        {"momentary", geometry.momentaryBar}, {"short_term", geometry.shortTermBar}, {"scale", geometry.scaleNumbers}, {"readouts", geometry.readouts}, {"target", geometry.target}, {"unit", geometry.unit}, {"transport", geometry.transport}};
    // These bypass setPosition(): y counts from the top of the strip even in a skin whose
    // origin_of_y is bottom. Each stem gives four attributes, such as momentary_x and
    // momentary_width.
    for (const auto& [stem, area] : areas)
    {
        element->setAttribute (juce::String (stem) + "_x", area.getX());
        element->setAttribute (juce::String (stem) + "_y", area.getY());
        element->setAttribute (juce::String (stem) + "_width", area.getWidth());
        element->setAttribute (juce::String (stem) + "_height", area.getHeight());
    }
    element->setAttribute ("caption_height", geometry.captionHeight);
    element->setAttribute ("font_size", (int)geometry.valueFontHeight);
    element->setAttribute ("colour_text", hexColour (style.text));
    element->setAttribute ("colour_dim", hexColour (style.dimText));
    element->setAttribute ("colour_target", hexColour (style.accent));
    element->setAttribute ("colour_momentary", hexColour (style.zoneColour (KSystemScale::green)));
    element->setAttribute ("colour_short_term", hexColour (style.zoneColour (KSystemScale::amber)));
    element->setAttribute ("colour_panel", hexColour (style.panelBottom));
}

// The element name doubles as the image name, and writeTo() paints the two scales under exactly
// these names. Both meters share needle.png and the same spacings, which come from the painter
// that also draws the needle.
void SkinBuilder::addNeedleMeters (juce::XmlElement& group, const Layout& layout)
{
    const std::pair<const char*, juce::Rectangle<int>> meters[] = {{"meter_stereo", layout.stereoMeter},
                                                                   {"meter_phase_correlation", layout.correlationMeter}};

    for (const auto& meter : meters)
    {
        auto* element = group.createNewChildElement (meter.first);
        setPosition (*element, layout, meter.second);
        element->setAttribute ("image", juce::String (meter.first) + ".png");
        element->setAttribute ("image_needle", "needle.png");
        element->setAttribute ("spacing_left", painter.needleSpacingLeft());
        element->setAttribute ("spacing_top", painter.needleSpacingTop());
    }
}

// Adds the group for one layout, averaging and mode, with a name like surround50_itu_k14, and
// paints its four backgrounds. Three layouts, two averagings and four modes make 24 groups and 96
// backgrounds. crestFactor must be one of those in modes, or the name ends in a bare underscore.
void SkinBuilder::addCurrentGroup (juce::XmlElement& root, const Layout& layout, const juce::String& layoutName,
                                   bool isItu, int crestFactor)
{
    const bool isSurround = layoutName != "stereo";
    const juce::String family = layoutName + (isItu ? "_itu" : "_rms");
    juce::String modeSuffix;
    for (const auto& info : modes)
        if (info.crestFactor == crestFactor)
            modeSuffix = info.suffix;

    auto* group = root.createNewChildElement (family + "_" + modeSuffix);
    auto* backgroundElement = group->createNewChildElement ("background");

    for (int expanded = 0; expanded < 2; ++expanded)
    {
        for (int peaks = 0; peaks < 2; ++peaks)
        {
            const auto fileName = "background_" + family + "_" + modeSuffix + (expanded ? "_expanded" : "_normal") + (peaks ? "_peaks" : "_no_peaks") + ".png";
            writeImage (fileName, background (layout, isSurround, isItu, crestFactor, expanded != 0, peaks != 0));
            backgroundElement->setAttribute (backgroundAttributes[2 * expanded + peaks], fileName);
        }
    }

    for (auto side : {layout.scaleLeft, layout.scaleRight})
    {
        const bool isLeft = side == layout.scaleLeft;
        auto* graduation = group->createNewChildElement ("meter_graduation");
        setPosition (*graduation, layout, side);

        // Peaks do not change a scale, so both values of peaks name the same file. The name holds
        // the mode but not the layout, because writeTo() paints each scale once for all layouts.
        for (int expanded = 0; expanded < 2; ++expanded)
            for (int peaks = 0; peaks < 2; ++peaks)
                graduation->setAttribute (backgroundAttributes[2 * expanded + peaks],
                                          "graduation_" + modeSuffix + (expanded ? "_expanded" : "_normal") + (isLeft ? "_left.png" : "_right.png"));
    }
}

juce::XmlElement* SkinBuilder::addSetting (juce::XmlElement& settings, const juce::String& name,
                                           const SkinStyle::ZoneColour& colour)
{
    auto* element = settings.createNewChildElement (name);
    element->setAttribute ("hue", juce::String (colour.hue, 3));
    element->setAttribute ("saturation", juce::String (colour.saturation, 3));
    element->setAttribute ("brightness", juce::String (colour.brightness, 3));
    element->setAttribute ("alpha", juce::String (colour.alpha, 3));
    return element;
}

//==============================================================================
bool SkinBuilder::writeTo (const juce::File& skinsFolder, juce::String& error)
{
    // The old image folder goes with all its content, also files put there by hand, so no image of
    // an earlier run is left over. imageFolder has to be set before the first writeImage(), which
    // puts its files there.
    imageFolder = skinsFolder.getChildFile (style.name);
    imageFolder.deleteRecursively();

    if (!imageFolder.createDirectory())
    {
        error = "cannot create " + imageFolder.getFullPathName();
        return false;
    }

    const auto stereo = makeLayout (2);
    const auto surround = makeLayout (6);
    const auto fivePointZero = makeLayout (5);

    juce::XmlElement root ("orvane-skin");
    root.setAttribute ("version", "1.4");
    root.setAttribute ("path", style.name);
    root.setAttribute ("origin_of_y", style.yFromBottom ? "bottom" : "top");

    auto* settings = root.createNewChildElement ("settings");
    settings->createNewChildElement ("orvane_segment")->setAttribute ("height", style.segmentUnit);
    addSetting (*settings, "orvane_colour_red", style.red);
    addSetting (*settings, "orvane_colour_amber", style.amber);
    addSetting (*settings, "orvane_colour_green", style.green);
    addSetting (*settings, "orvane_colour_nonlinear", style.nonlinear);

    // Buttons, needle meters and strip at their stereo places; the surround groups below carry
    // buttons and a strip of their own, as more bars can move or widen them.
    auto* defaults = root.createNewChildElement ("default");
    addButtons (*defaults, stereo);
    addNeedleMeters (*defaults, stereo);
    addLoudnessStrip (*defaults, stereo);

    for (auto isItu : {false, true})
    {
        addMeterElements (*root.createNewChildElement (isItu ? "stereo_itu" : "stereo_rms"), stereo, 2);
        auto* surroundGroup = root.createNewChildElement (isItu ? "surround_itu" : "surround_rms");
        addButtons (*surroundGroup, surround);
        addLoudnessStrip (*surroundGroup, surround);
        addMeterElements (*surroundGroup, surround, 6);
        auto* fivePointZeroGroup = root.createNewChildElement (isItu ? "surround50_itu" : "surround50_rms");
        addButtons (*fivePointZeroGroup, fivePointZero);
        addLoudnessStrip (*fivePointZeroGroup, fivePointZero);
        addMeterElements (*fivePointZeroGroup, fivePointZero, 5);
    }

    const std::pair<const char*, const Layout*> layouts[] = {{"stereo", &stereo}, {"surround", &surround}, {"surround50", &fivePointZero}};
    for (const auto& [layoutName, layout] : layouts)
        for (auto isItu : {false, true})
            for (const auto& mode : modes)
                addCurrentGroup (root, *layout, layoutName, isItu, mode.crestFactor);

    // Images shared by every group.
    for (const auto& mode : modes)
    {
        for (auto expanded : {false, true})
        {
            const KSystemScale scale (mode.crestFactor, expanded);
            const auto stem = "graduation_" + juce::String (mode.suffix) + (expanded ? "_expanded" : "_normal");
            writeImage (stem + "_left.png", painter.graduation (scale, true));
            writeImage (stem + "_right.png", painter.graduation (scale, false));
        }
    }

    for (const auto& info : buttonInfos)
    {
        const auto led = juce::Colour (info.led);
        writeImage (juce::String (info.element) + "_off.png", painter.button (info.text, led, 0));
        writeImage (juce::String (info.element) + "_on.png", painter.button (info.text, led, 1));
        if (style.withOverImages)
            writeImage (juce::String (info.element) + "_over.png", painter.button (info.text, led, 2));
    }

    // Two widths cover all layouts, since makeLayout() gives the summed bar the same width for
    // every channel count: bars 20 wide with gaps of 4 need label_20 and label_44.
    for (auto width : {style.barWidth, stereo.summedBar.getWidth()})
    {
        const auto stem = "label_" + juce::String (width);
        writeImage (stem + "_off.png", painter.label (width, 0));
        writeImage (stem + "_on.png", painter.label (width, 1));
        if (style.withActiveImages)
            writeImage (stem + "_active.png", painter.label (width, 2));
    }

    const auto loudnessLed = juce::Colour (0xff5ad2f0);
    writeImage ("button_loudness_off.png", painter.button ("LUFS", loudnessLed, 0));
    writeImage ("button_loudness_on.png", painter.button ("LUFS", loudnessLed, 1));
    if (style.withOverImages)
        writeImage ("button_loudness_over.png", painter.button ("LUFS", loudnessLed, 2));

    writeImage ("meter_stereo.png", painter.needleScale ("BALANCE", false));
    writeImage ("meter_phase_correlation.png", painter.needleScale ("CORRELATION", true));
    writeImage ("needle.png", painter.needle());

    const auto skinFile = skinsFolder.getChildFile (style.name + ".skin");
    // The old description is removed even when an image failed, and a new one is written only if
    // every image succeeded, so that no skin file names images that could not be written.
    skinFile.deleteFile();

    if (firstError.isEmpty() && !root.writeTo (skinFile))
        firstError = "cannot write " + skinFile.getFullPathName();

    error = firstError;
    return error.isEmpty();
}
