#pragma once

#include "quarn/widgets/StateLabel.h"

namespace orvane
{

/** A state label showing one channel's overflow count: off at zero, on otherwise. Message thread only. */
class OverflowMeter : public quarn::widgets::StateLabel
{
public:
    /** Shows "0" in white. */
    OverflowMeter();
    ~OverflowMeter() override = default;

    /** Shows a new count; does nothing when it equals the last one. */
    void setOverflows (int newOverflows);

    /** The count shown. */
    int getOverflows() const { return overflows; }

private:
    int overflows = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverflowMeter)
};
} // namespace orvane
