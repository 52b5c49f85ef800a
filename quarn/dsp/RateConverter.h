#pragma once

#include "quarn/dsp/FIRFilterBox.h"

namespace quarn::dsp
{
/** Up-samples a chunk by an integer factor L: zero-stuffing followed by a linear-phase low-pass at
    the input rate's Nyquist frequency (bufferSize × L + 1 taps), run at the up-sampled rate with the
    gain L, so the interpolated signal keeps the input's amplitude; convolved by exact overlap-add.

    Every L-th sample of the stuffed chunk is zero, so up-sampled sample j·L + p is the chunk
    convolved with phase p of the kernel (taps p, p + L, p + 2L, …). The converter computes those
    L short convolutions by transforms of 2 × bufferSize points, which gives the same samples as
    convolving the stuffed chunk by transforms of the full up-sampled size, for a fraction of the
    work and memory.

    The phases are real filters of a real chunk, so two of them share one complex inverse transform:
    the chunk's spectrum times (spectrum of phase p + i · spectrum of phase p + 1) transforms back to
    phase p's samples in the real parts and phase p + 1's in the imaginary parts. A chunk costs one
    real forward transform and L / 2 complex inverse transforms per channel; the spectra of the
    pairs carry the inverse transform's scale and the gain L.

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
    /** The same for one channel (0 <= channel < the converter's channels). */
    void copyChannelToInput (const juce::AudioBuffer<float>& source, int channel, int numberOfSamples) noexcept;
    /** Up-samples the input chunk of every channel into sampleBuffer (bufferSize × L samples each). */
    void upsampleInput() noexcept;
    /** Up-samples the input chunk of every channel as upsampleInput does, but keeps only the largest
        magnitude of each channel's up-sampled samples in peaks[channel] (NaN when one of them is
        NaN); sampleBuffer is left alone. Audio thread. */
    void upsampleInputPeaks (float* peaks) noexcept;
    /** The largest magnitude of one channel's up-sampled input chunk, as upsampleInputPeaks finds it. */
    float upsampleInputChannelPeak (int channel) noexcept { return upsampleChannel (channel, nullptr); }

    const int upsamplingFactor;
    const int inputBufferSize;
    /** The chunk as received, channels × inputBufferSize. */
    juce::AudioBuffer<float> inputSamples;
    /** Set when the processor has AVX: the products and overlap-adds then run eight floats at a
        time instead of four (tests clear it to run the four-wide loops on any machine). */
    bool useAvx = false;

private:
    void designPhasePairSpectra();
    /** Up-samples one channel, writing the up-sampled samples to output unless it is null; returns their largest magnitude. */
    float upsampleChannel (int channel, float* output) noexcept;
    float convolveSilentInput (int channel, float* output) noexcept;

    const int phasePairs;
    int phaseFftSize = 0;
    float* phaseSamples = nullptr;
    /** The chunk's spectrum over all phaseFftSize bins (the forward transform fills the first half). */
    Complex* chunkSpectrum = nullptr;
    /** Per pair of phases, the chunk's spectrum times the pair's spectrum: the inputs of the inverse transforms. */
    Complex* pairProducts = nullptr;
    Complex* pairResult = nullptr;
    /** Per pair of phases (2r, 2r + 1), the spectrum of phase 2r plus i times that of phase 2r + 1,
        scaled; phaseFftSize bins each. */
    Complex* pairSpectra = nullptr;
    Plan chunkPlan = nullptr;
    /** Per pair, the inverse transform of its product into pairResult. */
    juce::HeapBlock<Plan> pairInversePlans;
};
} // namespace quarn::dsp
