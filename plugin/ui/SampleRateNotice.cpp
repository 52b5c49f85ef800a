/*
 * Polls a callback on a timer and shows or hides a label strip along its parent's top edge to
 * match the answer.
 */
#include "plugin/ui/SampleRateNotice.h"

namespace
{
constexpr int height = 20;
constexpr int pollsPerSecond = 4;
} // namespace

SampleRateNotice::SampleRateNotice (std::function<bool()> isRateSupportedToUse) :
    juce::Label ({}, text),
    isRateSupported (std::move (isRateSupportedToUse))
{
    setJustificationType (juce::Justification::centred);
    setColour (juce::Label::backgroundColourId, juce::Colours::darkred);
    setColour (juce::Label::textColourId, juce::Colours::white);
    setInterceptsMouseClicks (false, false);
    // The first poll runs at once rather than 250 ms later, at the first timer tick.
    timerCallback();
    startTimerHz (pollsPerSecond);
}

SampleRateNotice::~SampleRateNotice()
{
    stopTimer();
}

void SampleRateNotice::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), height);
}

void SampleRateNotice::timerCallback()
{
    // An empty callback counts as supported, so the notice stays hidden.
    const bool show = isRateSupported != nullptr && ! isRateSupported();
    if (show != isVisible())
    {
        setVisible (show);
        if (show)
            toFront (false);
    }
}
