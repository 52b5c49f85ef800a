#pragma once

#include <juce_core/juce_core.h>

namespace orvane
{

/** The mean of the last `length` values fed in: a fixed window written round-robin.

    The window is allocated at construction; addSample and getAverage allocate nothing, so the
    validation player can feed it on the audio thread. Not thread-safe: one thread at a time.
*/
class SimpleMovingAverage
{
public:
    /** Creates a window of `length` copies of `initialValue` (length below 1 is taken as 1). */
    SimpleMovingAverage (int length, float initialValue);

    /** Replaces the oldest value of the window with `value`. */
    void addSample (float value) noexcept;
    /** The mean of the window: sum / length. */
    float getAverage() const noexcept;
    /** True once every value of the initial window has been replaced (and for good after that). */
    bool isValid() const noexcept { return valid; }
    /** The window length in values. */
    int getLength() const noexcept { return length; }

private:
    bool valid = false;
    int length;
    float lengthAsFloat;
    int writeIndex = 0;
    float sum;
    juce::HeapBlock<float> window;

    JUCE_LEAK_DETECTOR (SimpleMovingAverage)
};
} // namespace orvane
