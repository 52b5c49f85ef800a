#include "plugin/validationio/ValidationReportFormat.h"

#include <cmath>
#include <cstdio>

namespace orvane
{
juce::String ValidationReportFormat::modeNameFor (int crest)
{
    switch (crest)
    {
        case 20:
            return "K-20";
        case 14:
            return "K-14";
        case 12:
            return "K-12";
        default:
            return "NORM";
    }
}

juce::String ValidationReportFormat::formatSignedValue (float value)
{
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value < 0.0f ? "-inf" : "+inf";

    const double hundredths = std::floor (std::abs ((double)value) * 100.0 + 0.5);
    if (hundredths > 1.0e15)
        return (value < 0.0f ? "" : "+") + juce::String (value, 2);

    const auto whole = (long long)hundredths;
    char text[48];
    std::snprintf (text, sizeof (text), "%s%lld.%02lld", value < 0.0f ? "-" : "+", whole / 100, whole % 100);
    return text;
}

juce::String ValidationReportFormat::formatTimecode (float seconds)
{
    // A time that is not a number, infinite (a file rate of 0) or negative reads as the start.
    if (!std::isfinite (seconds) || seconds < 0.0f || seconds > 1.0e9f)
        seconds = 0.0f;

    auto whole = (int)seconds;
    auto milliseconds = (int)((seconds - (float)whole) * 1000.0f + 0.5f);

    // A fraction that rounds up to a full second belongs to the next second.
    if (milliseconds >= 1000)
    {
        milliseconds -= 1000;
        ++whole;
    }

    char text[32];
    std::snprintf (text, sizeof (text), "%02d:%02d.%03d", whole / 60, whole % 60, milliseconds);
    return text;
}
} // namespace orvane
