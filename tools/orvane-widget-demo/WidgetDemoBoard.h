#pragma once

#include "plugin/ui/MeterBar.h"
#include "plugin/ui/OverflowMeter.h"
#include "plugin/ui/PeakLabel.h"
#include "quarn/widgets/NeedleMeter.h"

/** A board with one K-20 meter bar of each kind (continuous, discrete) in each orientation, a disabled bar,
    a needle meter and overflow and peak labels, all showing fixed readings. */
class WidgetDemoBoard : public juce::Component
{
public:
    WidgetDemoBoard();
    ~WidgetDemoBoard() override = default;

    void paint (juce::Graphics& g) override;

private:
    struct Caption
    {
        juce::String text;
        juce::Rectangle<int> area;
        juce::Justification justification;
    };

    quarn::widgets::MeterBar& addBar (bool discrete, int orientation, int x, int y, const juce::String& caption);
    void addCaption (const juce::String& text, juce::Rectangle<int> area,
                     juce::Justification justification = juce::Justification::centredLeft);

    juce::OwnedArray<orvane::MeterBar> bars;
    quarn::widgets::NeedleMeter stereoMeter;
    quarn::widgets::NeedleMeter correlationMeter;
    orvane::OverflowMeter overflowsOn;
    orvane::OverflowMeter overflowsOff;
    orvane::PeakLabel peakOn{20};
    orvane::PeakLabel peakOff{20};
    juce::Array<Caption> captions;
};
