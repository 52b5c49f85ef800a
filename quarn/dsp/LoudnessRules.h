#pragma once

namespace quarn::dsp
{
/** The constants of loudness measurement after ITU-R BS.1770-4, EBU R 128 and EBU Tech 3342, and the
    conversion between energy and loudness, for every loudness measure (offline and real-time).

    An energy is a channel-weighted mean square: the sum over the channels of weight × K-weighted mean
    square (weights from ChannelWeights); its loudness in LUFS is −0.691 + 10·log10 (energy).

    Threads: any; nothing is allocated.
*/
class LoudnessRules
{
public:
    /** Makes a 997 Hz sine of 0 dBFS on one front channel read −3.01 LUFS. */
    static constexpr double loudnessOffsetLu = -0.691;

    /** Blocks of 100 ms: the momentary window is 4 of them (400 ms, also the integrated loudness's
        gating block), the short-term window 30 (3 s); the loudness range takes one short-term window
        a second, every tenth. */
    static constexpr double blocksPerSecond = 10.0;
    static constexpr int blocksPerMomentaryWindow = 4;
    static constexpr int blocksPerShortTermWindow = 30;
    static constexpr int blocksBetweenRangeWindows = 10;

    /** Gates of the integrated loudness (EBU R 128): absolute, and relative to the mean of the blocks
        above the absolute gate. */
    static constexpr double integratedAbsoluteGateLufs = -70.0;
    static constexpr double integratedRelativeGateLu = -10.0;

    /** Gates and percentiles of the loudness range (EBU Tech 3342). */
    static constexpr double rangeAbsoluteGateLufs = -70.0;
    static constexpr double rangeRelativeGateLu = -20.0;
    static constexpr double rangeLowPercentile = 0.10;
    static constexpr double rangeHighPercentile = 0.95;

    /** Loudness in LUFS of an energy; minus infinity for 0 (and for anything not above 0). */
    static double energyToLufs (double energy) noexcept;
    /** The energy of a loudness in LUFS. */
    static double lufsToEnergy (double lufs) noexcept;
};
} // namespace quarn::dsp
