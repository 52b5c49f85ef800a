#include "quarn/dsp/RateConverter.h"

namespace quarn::dsp
{
RateConverter::RateConverter (int channels, int size, int factor) :
    RateConverter (channels, size, factor, getDefaultLibraryFile())
{
}

RateConverter::RateConverter (int channels, int size, int factor, const juce::File& file) :
    FIRFilterBox (channels, juce::jmax (size, 1) * juce::jmax (factor, 1), file),
    upsamplingFactor (juce::jmax (factor, 1)),
    inputBufferSize (juce::jmax (size, 1)),
    inputSamples (numberOfChannels, inputBufferSize)
{
    inputSamples.clear();

    if (isLibraryLoaded())
    {
        const int inputFftSize = 2 * inputBufferSize;
        inputFftSamples = fftAllocReal ((size_t) inputFftSize);
        inputSpectrum = fftAllocComplex ((size_t) inputBufferSize + 1);
        inputPlan = fftPlanRealToComplex (inputFftSize, inputFftSamples, inputSpectrum, planMeasure);
        std::fill (inputFftSamples, inputFftSamples + inputFftSize, 0.0f);
    }

    designLowPassKernel (0.5 / upsamplingFactor);
}

RateConverter::~RateConverter()
{
    if (isLibraryLoaded())
    {
        fftDestroyPlan (inputPlan);
        fftFree (inputFftSamples);
        fftFree (inputSpectrum);
    }
}

void RateConverter::reset() noexcept
{
    FIRFilterBox::reset();
    inputSamples.clear();
}

void RateConverter::copyToInput (const juce::AudioBuffer<float>& source, int numberOfSamples) noexcept
{
    const int count = juce::jlimit (0, inputBufferSize, juce::jmin (numberOfSamples, source.getNumSamples()));
    for (int c = 0; c < numberOfChannels; ++c)
    {
        if (c >= source.getNumChannels() || source.hasBeenCleared())
            inputSamples.clear (c, 0, inputBufferSize);
        else
        {
            inputSamples.copyFrom (c, 0, source, c, 0, count);
            if (count < inputBufferSize)
                inputSamples.clear (c, count, inputBufferSize - count);
        }
    }
}

void RateConverter::upsampleInput() noexcept
{
    for (int c = 0; c < numberOfChannels; ++c)
        upsampleChannel (c);
}

void RateConverter::upsampleChannel (int channel) noexcept
{
    const float* input = inputSamples.getReadPointer (channel);
    const bool silent = inputSamples.hasBeenCleared()
                        || std::all_of (input, input + inputBufferSize, [] (float x) { return x == 0.0f; });

    if (silent || ! isLibraryLoaded())
    {
        convolveSilentChunk (channel);
        if (! isLibraryLoaded())
            sampleBuffer.clear (channel, 0, bufferSize);
        return;
    }

    std::copy (input, input + inputBufferSize, inputFftSamples);
    std::fill (inputFftSamples + inputBufferSize, inputFftSamples + 2 * inputBufferSize, 0.0f);
    fftExecute (inputPlan);

    // Bin k of the stuffed chunk's transform is bin k mod 2N of the padded chunk's transform,
    // with the upper half of that one given by conjugate symmetry.
    const int period = 2 * inputBufferSize;
    for (int k = 0, r = 0; k < halfFftSize; ++k)
    {
        spectrum[k] = r <= inputBufferSize ? inputSpectrum[r]
                                           : Complex { inputSpectrum[period - r].re, -inputSpectrum[period - r].im };
        if (++r == period)
            r = 0;
    }

    finishConvolution (channel, (float) upsamplingFactor);
}
} // namespace quarn::dsp
