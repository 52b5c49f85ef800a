#pragma once

#include "plugin/interface/MeterReadingsView.h"
#include "plugin/ui/MeterBar.h"
#include "plugin/ui/OverflowMeter.h"
#include "plugin/ui/PeakLabel.h"
#include "quarn/skin/Skin.h"

namespace orvane
{

/** The meter panel the editor places over its background: for every metered channel a K-System level
    bar, an overflow count and labels for the maximum sample peak and the maximum true peak, all built
    from the current skin and placed by element name. Message thread only. */
class Orvane : public juce::Component
{
public:
    Orvane() = default;
    ~Orvane() override = default;

    /** Deletes every widget and sets the number of channels to show; nothing exists until applySkin. */
    virtual void createChannels (int numberOfChannels);
    /** Rebuilds every widget for the channels set by createChannels and lets the skin place them by
        name (1, 2, 5 or 6 channels; other counts are built but never placed). crestFactor is 0, 12, 14 or 20. */
    virtual void applySkin (quarn::skin::Skin& skin, int crestFactor, bool discreteMeter, bool isExpanded,
                            bool isHorizontal, bool showPeaks);
    /** Copies one moment's readings of every channel into the widgets (which drop unchanged values). */
    virtual void updateLevels (const MeterReadingsView::Readings& readings);
    /** The same for the published readings of a view, read whole (nothing without readings). */
    void updateLevels (const MeterReadingsView& view);

    /** Channels shown (0 until createChannels). */
    int getNumberOfChannels() const { return numberOfChannels; }
    /** The level bar of a channel, or nullptr. */
    MeterBar* getLevelMeter (int channel) const { return levelMeters[channel]; }
    /** The overflow count of a channel, or nullptr. */
    OverflowMeter* getOverflowMeter (int channel) const { return overflowMeters[channel]; }
    /** The maximum sample peak label of a channel, or nullptr. */
    PeakLabel* getMaxPeakLabel (int channel) const { return maxPeakLabels[channel]; }
    /** The maximum true peak label of a channel, or nullptr. */
    PeakLabel* getMaxTruePeakLabel (int channel) const { return maxTruePeakLabels[channel]; }

private:
    void deleteWidgets();
    void placeWidgets (quarn::skin::Skin& skin);

    juce::OwnedArray<MeterBar> levelMeters;
    juce::OwnedArray<OverflowMeter> overflowMeters;
    juce::OwnedArray<PeakLabel> maxPeakLabels;
    juce::OwnedArray<PeakLabel> maxTruePeakLabels;
    int numberOfChannels = 0;
    bool showPeaks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Orvane)
};
} // namespace orvane
