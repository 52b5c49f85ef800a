#pragma once

#include "quarn/dsp/FIRFilterBox.h"

namespace quarn::dsp
{
/** Up-samples a chunk by an integer factor L: zero-stuffing followed by a linear-phase low-pass at
    the input rate's Nyquist frequency (bufferSize × L + 1 taps), run at the up-sampled rate with the
    gain L, so the interpolated signal keeps the input's amplitude; convolved by exact overlap-add.

    Every L-th sample of the stuffed chunk is zero, so up-sampled sample j·L + p is the chunk
    convolved with phase p of the kernel (taps p, p + L, p + 2L, …). The converter computes those
    L short convolutions by transforms of 2 × bufferSize points (one forward transform of the chunk,
    one product and inverse transform per phase), which gives the same samples as convolving the
    stuffed chunk by transforms of the full up-sampled size, for a fraction of the work and memory.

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
    void designPolyphaseSpectra() noexcept;
    void upsampleChannel (int channel) noexcept;

    int phaseFftSize = 0;
    int phaseBins = 0;
    float* phaseSamples = nullptr;
    Complex* chunkSpectrum = nullptr;
    Complex* phaseSpectrum = nullptr;
    Complex* polyphaseSpectra = nullptr;
    Plan chunkPlan = nullptr;
    Plan phaseInversePlan = nullptr;
};
} // namespace quarn::dsp
