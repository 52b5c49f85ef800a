#pragma once

#include "quarn/dsp/FIRFilterBox.h"

namespace quarn::dsp
{
/** Up-samples a chunk by an integer factor L: zero-stuffing followed by a linear-phase low-pass at
    the input rate's Nyquist frequency (bufferSize × L + 1 taps), run at the up-sampled rate by FFT
    convolution with the gain L, so the interpolated signal keeps the input's amplitude.

    The transform of the zero-stuffed chunk is the transform of the chunk itself (padded to twice
    its length) repeated L times across the spectrum, so it is taken at the input size and tiled:
    the same result as transforming the stuffed chunk, for a fraction of the work.

    Threads: construction on the preparing thread; reset and up-sampling on the audio thread.
*/
class RateConverter : public FIRFilterBox
{
public:
    /** Builds the converter for chunks of bufferSize samples and the factor upsamplingFactor (≥ 1). */
    RateConverter (int numberOfChannels, int bufferSize, int upsamplingFactor);
    /** As above, with the FFTW library taken from the given file. */
    RateConverter (int numberOfChannels, int bufferSize, int upsamplingFactor, const juce::File& libraryFile);
    ~RateConverter() override;

    /** Clears the up-sampled chunk, the tails and the input chunk. Audio thread. */
    void reset() noexcept override;

    /** The up-sampling factor L. */
    int getUpsamplingFactor() const noexcept { return upsamplingFactor; }

protected:
    /** Copies numberOfSamples samples of each source channel into the input chunk (clear channels as zeros). */
    void copyToInput (const juce::AudioBuffer<float>& source, int numberOfSamples) noexcept;
    /** Up-samples the input chunk of every channel into sampleBuffer (bufferSize × L samples each). */
    void upsampleInput() noexcept;

    const int upsamplingFactor;
    const int inputBufferSize;
    /** The chunk as received, channels × inputBufferSize. */
    juce::AudioBuffer<float> inputSamples;

private:
    void upsampleChannel (int channel) noexcept;

    float* inputFftSamples = nullptr;
    Complex* inputSpectrum = nullptr;
    Plan inputPlan = nullptr;
};
} // namespace quarn::dsp
