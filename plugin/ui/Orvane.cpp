/*
 * Owns one level bar, one overflow display and two peak labels per channel, builds them from a
 * skin and feeds them readings. createChannels comes first and only fixes the channel count;
 * applySkin then makes the widgets, and does so anew on each call, because the scale depends on
 * its arguments. updateLevels can run at any point between: with no widgets it has nothing to
 * update. The four widget arrays are filled and cleared together, so one index means the same
 * channel in each.
 */
#include "plugin/ui/Orvane.h"

namespace orvane
{

namespace
{
/** Segment length of one scale unit when the skin sets none, in pixels. */
constexpr int defaultSegmentUnit = 5;

/** Element name suffixes of the channels, for the layouts the skins define. */
juce::StringArray elementSuffixes (int numberOfChannels)
{
    switch (numberOfChannels)
    {
        case 1:
            // One empty suffix, not an empty list: mono uses the bare element names, and the size
            // still matches the channel count.
            return {""};
        case 2:
            return {"_left", "_right"};
        case 5:
            // 5.0: the 5.1 names without the LFE (a skin without 5.0 groups leaves the LFE's place empty).
            return {"_left", "_right", "_center", "_ls", "_rs"};
        case 6:
            return {"_left", "_right", "_center", "_lfe", "_ls", "_rs"};
        default:
            return {};
    }
}
} // namespace

void Orvane::createChannels (int newNumberOfChannels)
{
    setOpaque (false);
    deleteWidgets();
    showPeaks = false;
    numberOfChannels = newNumberOfChannels;
}

void Orvane::applySkin (quarn::skin::Skin& skin, int crestFactor, bool discreteMeter, bool isExpanded,
                        bool isHorizontal, bool newShowPeaks)
{
    showPeaks = newShowPeaks;
    const int orientation = isHorizontal ? quarn::widgets::MeterOrientation::horizontal
                                         : quarn::widgets::MeterOrientation::vertical;

    // With the default of 5 pixels, the 104 units of a scale make a bar 520 pixels long.
    const int segmentUnit = quarn::skin::Skin::intAttribute (skin.findSettingElement ("orvane_segment"), "height",
                                                             defaultSegmentUnit);
    // The order has to match MeterBar::Zone, whose values index this array.
    const juce::Array<juce::Colour> colours{
        quarn::skin::Skin::colourFromElement (skin.findSettingElement ("orvane_colour_red"), 0.0f),
        quarn::skin::Skin::colourFromElement (skin.findSettingElement ("orvane_colour_amber"), 0.18f),
        quarn::skin::Skin::colourFromElement (skin.findSettingElement ("orvane_colour_green"), 0.3f),
        quarn::skin::Skin::colourFromElement (skin.findSettingElement ("orvane_colour_nonlinear"), 0.3f)};

    deleteWidgets();

    for (int channel = 0; channel < numberOfChannels; ++channel)
    {
        auto* bar = levelMeters.add (new MeterBar());
        bar->buildSegments (crestFactor, discreteMeter, isExpanded, orientation, segmentUnit, colours);
        bar->setEnabled (isEnabled());
        addAndMakeVisible (bar);

        addAndMakeVisible (overflowMeters.add (new OverflowMeter()));
        addAndMakeVisible (maxPeakLabels.add (new PeakLabel (crestFactor)));
        addAndMakeVisible (maxTruePeakLabels.add (new PeakLabel (crestFactor)));
    }

    // Needs the complete arrays, as it looks up four widgets for each channel.
    placeWidgets (skin);

    // Takes the parent's size as it is now, so the parent has to be sized before this call to be
    // covered.
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}

void Orvane::placeWidgets (quarn::skin::Skin& skin)
{
    const auto suffixes = elementSuffixes (numberOfChannels);
    // A layout without suffixes, such as three channels, ends here with its widgets unstyled;
    // going on would index past the end of the list.
    if (suffixes.size() != numberOfChannels)
        return;

    for (int channel = 0; channel < numberOfChannels; ++channel)
    {
        const auto& suffix = suffixes[channel];
        skin.styleMeterBar ("meter_orvane" + suffix, *levelMeters[channel]);
        skin.styleStateLabel ("label_over" + suffix, *overflowMeters[channel]);
        skin.styleStateLabel ("label_peak" + suffix, *maxPeakLabels[channel]);
        skin.styleStateLabel ("label_true_peak" + suffix, *maxTruePeakLabels[channel]);
    }
}

void Orvane::updateLevels (const MeterReadingsView& view)
{
    MeterReadingsView::Readings readings;
    // When the read fails, the widgets keep showing the previous values.
    if (view.read (readings))
        updateLevels (readings);
}

void Orvane::updateLevels (const MeterReadingsView::Readings& readings)
{
    // The editor always rebuilds the widgets for numberOfChannels, so every array has that size here.
    const int channels = juce::jmin (numberOfChannels, levelMeters.size(), (int)readings.channels.size());
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto& reading = readings.channels[(size_t)channel];
        // showPeaks chooses between feeding average and peak levels to the bar or the average
        // alone; the labels below get their maxima either way.
        if (showPeaks)
            levelMeters[channel]->setLevels (reading.averageMeterLevel, reading.averageMeterPeakLevel,
                                             reading.peakMeterLevel, reading.peakMeterPeakLevel);
        else
            levelMeters[channel]->setBarLevels (reading.averageMeterLevel, reading.averageMeterPeakLevel);

        maxPeakLabels[channel]->updateLevel (reading.maximumPeakLevel);
        maxTruePeakLabels[channel]->updateLevel (reading.maximumTruePeakLevel);
        overflowMeters[channel]->setOverflows (reading.numberOfOverflows);
    }
}

// Leaves numberOfChannels alone, since applySkin calls this and then rebuilds for that count.
void Orvane::deleteWidgets()
{
    levelMeters.clear();
    overflowMeters.clear();
    maxPeakLabels.clear();
    maxTruePeakLabels.clear();
}
} // namespace orvane
