#pragma once

// What the PNG fuzzer does with an input, shared with the unit test that replays its findings.
#include "quarn/skin/SafePngReader.h"

#include <cstdio>
#include <cstdlib>

/** Decodes an input as a skin image would be, checks that a decoded image keeps to the limits and that
    a refusal gives a reason, then draws the image scaled into a small canvas. */
inline void exercisePngFuzzInput (const uint8_t* data, size_t size)
{
    const auto check = [] (bool condition, const char* what)
    {
        if (!condition)
        {
            std::fprintf (stderr, "png fuzzer: %s\n", what);
            std::abort();
        }
    };

    for (const auto limits : {quarn::skin::SafePngReader::imageLimits(), quarn::skin::SafePngReader::backgroundLimits()})
    {
        const auto result = quarn::skin::SafePngReader::decode (data, size, limits);
        if (!result.wasOk())
        {
            check (result.error.isNotEmpty(), "image refused without a reason");
            continue;
        }

        const auto& image = result.image;
        check (image.getWidth() <= limits.maximumSide && image.getHeight() <= limits.maximumSide, "image beyond the side limit");
        check ((juce::int64)image.getWidth() * image.getHeight() <= limits.maximumPixels, "image beyond the pixel limit");

        juce::Image canvas (juce::Image::ARGB, 16, 16, true);
        juce::Graphics g (canvas);
        g.drawImageWithin (image, 0, 0, 16, 16, juce::RectanglePlacement::stretchToFit);
        g.drawImageAt (image, -1, -1);
    }
}
