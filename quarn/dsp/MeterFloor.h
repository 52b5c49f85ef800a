#pragma once

namespace quarn::dsp
{
/** The meter floor, the level of silence on every meter, and the conversion of a linear magnitude to
    decibels that stops there.

    Threads: any; nothing is allocated.
*/
class MeterFloor
{
public:
    /** The meter floor in dB: 3.0103 dB (a sine's peak-to-RMS ratio) below −110.01 dB, the sum in
        single precision as the meters have always shown it, −113.0203 dB. */
    static constexpr float decibels = -(3.0103f + 110.01f);

    /** The level in dB of a linear magnitude: the floor for 0, otherwise max (floor, 20 · log10 (level)),
        in single precision. */
    static float levelToDecibel (float level) noexcept;
};
} // namespace quarn::dsp
