/*
 * Turns one metering mode into a list of segments by building a temporary MeterBar and measuring
 * it. The constructor does all the work: it builds the bar with a zone palette of its own, then
 * turns the height and hue of each continuous segment back into units and a zone. The other
 * methods only read the stored list.
 */
#include "KSystemScale.h"

#include "plugin/ui/MeterBar.h"
#include "quarn/widgets/MeterOrientation.h"
#include "quarn/widgets/MeterSegmentContinuous.h"

#include <cmath>

using namespace orvane;

namespace
{
/** The bar is built with one pixel per unit and with the zones told apart by hue. */
constexpr int unitPixels = 16;
const float zoneHues[] = {0.0f, 0.25f, 0.5f, 0.75f};

int toTenths (float decibels)
{
    return (int)std::lround (decibels * 10.0);
}
} // namespace

KSystemScale::KSystemScale (int crestFactor, bool expanded) :
    crestFactorTenths (crestFactor == 0 || crestFactor == 12 || crestFactor == 14 ? 10 * crestFactor : 200),
    isExpanded (expanded)
{
    juce::Array<juce::Colour> colours;
    for (auto hue : zoneHues)
        colours.add (juce::Colour::fromHSV (hue, 1.0f, 1.0f, 1.0f));

    MeterBar bar;
    bar.buildSegments (crestFactorTenths / 10, false, isExpanded, quarn::widgets::MeterOrientation::vertical,
                       unitPixels, colours);

    for (int i = 0; i < bar.getNumSegments(); ++i)
    {
        auto* segment = dynamic_cast<quarn::widgets::MeterSegmentContinuous*> (bar.getSegment (i));
        if (segment == nullptr)
            continue;

        // A top segment loses its top row; its share of the bar is one pixel more.
        const auto bounds = segment->getBounds();
        const auto pixels = bounds.getHeight() + (i == 0 && bounds.getY() == 1 ? 1 : 0);

        Zone zone = nonlinear;
        // Hue is a circle, so red can come back as 0.99 instead of 0; the second test takes 1 off
        // and finds it 0.01 from zone 0. A hue near none of the four stays nonlinear.
        const auto hue = segment->getDimColour().getHue();
        for (int z = 0; z < 4; ++z)
            if (std::abs (hue - zoneHues[z]) < 0.05f || std::abs (hue - zoneHues[z] - 1.0f) < 0.05f)
                zone = (Zone)z;

        // Adding half a unit rounds to the nearest: a top segment 31 pixels high counts as 32, and
        // (32 + 8) / 16 gives 2 units.
        segments.push_back ({toTenths (segment->getUpperThreshold()), toTenths (segment->getLowerThreshold()),
                             (pixels + unitPixels / 2) / unitPixels, zone});
    }
}

int KSystemScale::getTotalUnits() const
{
    int total = 0;

    for (const auto& segment : segments)
        total += segment.heightUnits;

    return total;
}

KSystemScale::Zone KSystemScale::zoneAtBoundary (int segmentIndex) const
{
    if (segments.empty())
        return nonlinear;

    const auto below = juce::jlimit (0, (int)segments.size() - 1, segmentIndex + 1);
    return segments[(size_t)below].zone;
}
