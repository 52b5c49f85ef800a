/*
 * Lets a segment handle levels in one place: both two-level setters pass the empty level for the
 * missing pair and end in the subclass's setLevels, which decides about repainting.
 */
#include "quarn/widgets/MeterSegment.h"

namespace quarn::widgets
{
void MeterSegment::setBarLevels (float level, float peak)
{
    setLevels (level, peak, meterEmptyLevelDecibel, meterEmptyLevelDecibel);
}

void MeterSegment::setMarkerLevels (float level, float peak)
{
    setLevels (meterEmptyLevelDecibel, meterEmptyLevelDecibel, level, peak);
}

int MeterSegment::getOrientation() const
{
    return orientation;
}

void MeterSegment::setOrientation (int newOrientation)
{
    orientation = newOrientation;
    repaint();
}

void MeterSegment::enablementChanged()
{
    repaint();
}
} // namespace quarn::widgets
