#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{

/** A band of text across the top of the editor that says what keeps the plug-in from working as it
    should: the FFTW library missing (average and true peak cannot be measured), no usable skin, or a
    sample rate the meters do not support. It is
    drawn in the window itself, so that it is seen in any host, with or without message boxes. Hidden
    while there is nothing to say. Message thread only. */
class EditorNotice : public juce::Component
{
public:
    EditorNotice();

    /** Checks the FFTW library file the meters load (as they do: the file opens and has the functions
        they call); without it the notice names the file. */
    void checkFftwLibrary (const juce::File& libraryFile);
    /** Says that no skin could be used from the skins directory, or (an empty File) clears that. */
    void setNoUsableSkin (const juce::File& skinsDirectory);
    /** Says that the host's sample rate is not one the meters support (the audio then passes
        unmeasured), or clears that; true when the text changed. */
    bool setSampleRate (double sampleRate, bool supported);

    /** The lines shown, empty when nothing is wrong. */
    juce::StringArray getLines() const;

    /** Shows the notice across the top of its parent when there is something to say, above the other
        children; hides it otherwise. A parent too small for the text (no skin) is enlarged. */
    void placeInParent();

    /** The text for a library file that cannot be used, empty when it can. */
    static juce::String describeFftwProblem (const juce::File& libraryFile);

    /** Smallest editor that shows the notice when no skin sized it, in pixels. */
    static constexpr int minimumParentWidth = 480;
    static constexpr int minimumParentHeight = 120;

    void paint (juce::Graphics& g) override;

private:
    juce::String fftwProblem;
    juce::String skinProblem;
    juce::String sampleRateProblem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorNotice)
};
} // namespace orvane
