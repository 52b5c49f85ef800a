#include "quarn/dsp/RateConverter.h"

namespace quarn::dsp
{
RateConverter::RateConverter (int channels, int size, int factor) :
    RateConverter (channels, size, factor, getDefaultLibraryFile())
{
}

RateConverter::RateConverter (int channels, int size, int factor, const juce::File& file) :
    FIRFilterBox (channels, juce::jmax (size, 1) * juce::jmax (factor, 1), file, false),
    upsamplingFactor (juce::jmax (factor, 1)),
    inputBufferSize (juce::jmax (size, 1)),
    inputSamples (numberOfChannels, inputBufferSize)
{
    inputSamples.clear();

    if (isLibraryLoaded())
    {
        phaseFftSize = 2 * inputBufferSize;
        phaseBins = inputBufferSize + 1;
        phaseSamples = fftAllocReal ((size_t)phaseFftSize);
        chunkSpectrum = fftAllocComplex ((size_t)phaseBins);
        phaseSpectrum = fftAllocComplex ((size_t)phaseBins);
        polyphaseSpectra = fftAllocComplex ((size_t)(phaseBins * upsamplingFactor));
        {
            const ScopedPlanning planning;
            chunkPlan = fftPlanRealToComplex (phaseFftSize, phaseSamples, chunkSpectrum, planMeasure);
            phaseInversePlan = fftPlanComplexToReal (phaseFftSize, phaseSpectrum, phaseSamples, planMeasure);
        }
    }

    designLowPassKernel (0.5 / upsamplingFactor);
    designPolyphaseSpectra();
}

RateConverter::~RateConverter()
{
    {
        const ScopedPlanning planning;
        destroyPlan (chunkPlan);
        destroyPlan (phaseInversePlan);
    }
    freeArray (phaseSamples);
    freeArray (chunkSpectrum);
    freeArray (phaseSpectrum);
    freeArray (polyphaseSpectra);
}

void RateConverter::designPolyphaseSpectra() noexcept
{
    if (!isLibraryLoaded())
        return;

    // Phase p holds taps p, p + L, p + 2L, … of the kernel (bufferSize + 1 taps in all, so at most
    // inputBufferSize + 1 per phase: its convolution with a chunk fits the transform without wrapping).
    const int taps = bufferSize + 1;
    for (int p = 0; p < upsamplingFactor; ++p)
    {
        std::fill (phaseSamples, phaseSamples + phaseFftSize, 0.0f);
        for (int m = 0; m * upsamplingFactor + p < taps; ++m)
            phaseSamples[m] = kernel[m * upsamplingFactor + p];
        fftExecute (chunkPlan);
        std::copy (chunkSpectrum, chunkSpectrum + phaseBins, polyphaseSpectra + p * phaseBins);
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
    const bool silent = inputSamples.hasBeenCleared() || std::all_of (input, input + inputBufferSize, [] (float x)
                                                                      { return x == 0.0f; });

    if (!isLibraryLoaded())
    {
        sampleBuffer.clear (channel, 0, bufferSize);
        return;
    }
    float* output = sampleBuffer.getWritePointer (channel);
    float* tail = overlapAddSamples.getWritePointer (channel);
    const int L = upsamplingFactor;
    const int N = inputBufferSize;

    if (silent)
    {
        // The transform of zeros is zeros: the result is the previous tail alone.
        if (tailIsSilent[channel])
            sampleBuffer.clear (channel, 0, bufferSize);
        else
        {
            for (int p = 0; p < L; ++p)
                for (int j = 0; j < N; ++j)
                    output[j * L + p] = tail[p * N + j];
            overlapAddSamples.clear (channel, 0, bufferSize);
            tailIsSilent[channel] = true;
        }
        return;
    }

    std::copy (input, input + N, phaseSamples);
    std::fill (phaseSamples + N, phaseSamples + phaseFftSize, 0.0f);
    fftExecute (chunkPlan);

    // The inverse transform is unnormalised: dividing by (transform size / L) restores the scale
    // and applies the gain L. The tail is kept phase by phase (phase p at p · N … p · N + N − 1), so
    // the overlap-add runs over contiguous samples; only the final interleaving is strided.
    const float divisor = (float)phaseFftSize / (float)L;

    for (int p = 0; p < L; ++p)
    {
        const Complex* phase = polyphaseSpectra + p * phaseBins;
        for (int k = 0; k < phaseBins; ++k)
        {
            const Complex a = chunkSpectrum[k];
            const Complex b = phase[k];
            phaseSpectrum[k] = {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
        }
        fftExecute (phaseInversePlan);

        // Samples j < N complete this chunk (with the previous tail); the rest is the new tail.
        float* phaseTail = tail + p * N;
        for (int j = 0; j < N; ++j)
        {
            phaseSamples[j] = phaseSamples[j] / divisor + phaseTail[j];
            phaseTail[j] = phaseSamples[N + j] / divisor;
        }
        for (int j = 0; j < N; ++j)
            output[j * L + p] = phaseSamples[j];
    }
    tailIsSilent[channel] = false;
}
} // namespace quarn::dsp
