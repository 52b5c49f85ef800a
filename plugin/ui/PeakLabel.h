#pragma once

#include "quarn/widgets/StateLabel.h"

namespace orvane
{

/** A state label showing one channel's maximum level on the K-System scale of the metering mode, with one
    decimal; it lights (on) when the level comes within 0.2 dB of full scale. Message thread only. */
class PeakLabel : public quarn::widgets::StateLabel
{
public:
    /** crestFactor is the K-System number of the metering mode (20, 14, 12, or 0 for "Normal"). */
    explicit PeakLabel (int crestFactor);
    ~PeakLabel() override = default;

    /** Shows a maximum level (dBFS); does nothing when it equals the last one. */
    void updateLevel (float newLevel);

    /** The last level shown, in dBFS. */
    float getLevel() const { return level; }

private:
    /** Below this full-scale level the label is off, in dBFS. */
    static constexpr float onThresholdDecibel = -0.2f;

    int crestFactor;
    float level = -110.1f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakLabel)
};
} // namespace orvane
