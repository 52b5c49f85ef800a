#pragma once

#include "quarn/dsp/FftwRunner.h"

namespace quarn::dsp
{
/** A Blackman-windowed sinc low-pass of bufferSize + 1 taps, applied to one channel of the chunk
    buffer at a time by exact overlap-add FFT convolution. The filtered signal lags the input by
    (bufferSize + 1) / 2 samples.

    Threads: kernel design on the preparing thread (or the audio thread when it owns the object);
    convolution on the audio thread, allocation-free.
*/
class FIRFilterBox : public FftwRunner
{
public:
    /** Builds the FFT binding; the kernel is all zeros until designLowPassKernel is called. */
    FIRFilterBox (int numberOfChannels, int bufferSize);
    /** As above, with the FFTW library taken from the given file (planFullSizeTransforms: see FftwRunner). */
    FIRFilterBox (int numberOfChannels, int bufferSize, const juce::File& libraryFile, bool planFullSizeTransforms = true);
    ~FIRFilterBox() override = default;

    /** Sets the chunk buffer and the tails to silence. Audio thread. */
    void reset() noexcept override;

    /** Designs the kernel and its spectrum; relativeCutoff is the cut-off over the rate the filter runs at (0.5 = Nyquist). */
    void designLowPassKernel (double relativeCutoff) noexcept;

    /** Filters one channel of the chunk buffer in place and multiplies it by gain. Audio thread. */
    void convolveWithKernel (int channel, float gain) noexcept;

    /** True when two channels can be filtered by one complex transform (after planPairedTransforms). */
    bool canConvolvePairs() const noexcept { return pairedForwardPlan != nullptr && pairedInversePlan != nullptr; }
    /** Filters two different channels as convolveWithKernel does each, by one complex transform of
        channelA + i·channelB (the same result up to the transforms' rounding); without the paired
        plans, or when one of them is silent, each is filtered on its own. Audio thread. */
    void convolvePairWithKernel (int channelA, int channelB, float gain) noexcept;

protected:
    /** Scales the count values at data by 1 / divisor, divisor = fftSize / gain. */
    void scaleResult (float* data, int count, float gain) const noexcept;

    /** Multiplies the transform in spectrum by the kernel spectrum, inverse-transforms, scales and overlap-adds. */
    void finishConvolution (int channel, float gain) noexcept;

    /** The convolution of a silent input chunk: the previous tail alone (exactly what the transforms
        would give, since the transform of zeros is zeros), after which the tail is silent. */
    void convolveSilentChunk (int channel) noexcept;

    /** True when channel's chunk buffer holds only zeros. */
    bool isChannelSilent (int channel) const noexcept;

    /** Per channel: the overlap-add tail holds only zeros, so a silent chunk needs no transform. */
    juce::HeapBlock<bool> tailIsSilent;
};
} // namespace quarn::dsp
