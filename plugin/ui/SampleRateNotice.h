#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A one-line notice across the top of the plug-in window, shown while the host runs at a sample
    rate the meters do not support (the audio then passes unmeasured). It asks whether the rate is
    supported a few times a second and shows or hides itself. Message thread only. */
class SampleRateNotice : public juce::Label,
                         private juce::Timer
{
public:
    /** isRateSupported answers on the message thread, without waiting. */
    explicit SampleRateNotice (std::function<bool()> isRateSupported);
    ~SampleRateNotice() override;

    /** The notice's text. */
    static constexpr const char* text = "Sample rate not supported: not metering";

    void parentSizeChanged() override;

private:
    void timerCallback() override;

    std::function<bool()> isRateSupported;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleRateNotice)
};
