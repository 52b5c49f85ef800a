/*
 * Keeps a running sum over a ring of values, so adding a sample and taking the mean cost the same
 * for any length.
 */
#include "plugin/engine/SimpleMovingAverage.h"

namespace orvane
{

SimpleMovingAverage::SimpleMovingAverage (int lengthToUse, float initialValue) :
    length (juce::jmax (1, lengthToUse)),
    lengthAsFloat ((float)length),
    sum ((float)length * initialValue),
    window ((size_t)length)
{
    for (int i = 0; i < length; ++i)
        window[i] = initialValue;
}

void SimpleMovingAverage::addSample (float value) noexcept
{
    // With 1, 2, 3 held, adding 4 turns the sum 6 into 9.
    sum -= window[writeIndex];
    window[writeIndex] = value;
    sum += value;

    if (++writeIndex >= length)
    {
        writeIndex = 0;
        valid = true;
    }
}

float SimpleMovingAverage::getAverage() const noexcept
{
    return sum / lengthAsFloat;
}
} // namespace orvane
