/*
 * Low-pass filters the chunk in sampleBuffer in place, bufferSize samples per channel at a time,
 * by multiplying spectra. designLowPassKernel has to run first, since the kernel is all zeros
 * until then; convolveWithKernel or convolvePairWithKernel then handles each chunk. Both leave the
 * first half of a result in the chunk and keep the second half in overlapAddSamples for the next
 * call. tailIsSilent follows those tails, so that silent input can skip the transforms.
 */
#include "quarn/dsp/FIRFilterBox.h"

#include <algorithm>
#include <cmath>

namespace quarn::dsp
{
FIRFilterBox::FIRFilterBox (int channels, int size) :
    FIRFilterBox (channels, size, getDefaultLibraryFile())
{
}

FIRFilterBox::FIRFilterBox (int channels, int size, const juce::File& file, bool planFullSizeTransforms) :
    FftwRunner (channels, size, file, planFullSizeTransforms),
    tailIsSilent ((size_t)numberOfChannels)
{
    // HeapBlock does not initialise its memory here; true matches the tails the base constructor
    // has just cleared.
    std::fill (tailIsSilent.get(), tailIsSilent.get() + numberOfChannels, true);
}

void FIRFilterBox::reset() noexcept
{
    FftwRunner::reset();
    // Flags and tails must change together: a true flag over a non-zero tail would make
    // convolveSilentChunk drop its samples.
    std::fill (tailIsSilent.get(), tailIsSilent.get() + numberOfChannels, true);
}

void FIRFilterBox::designLowPassKernel (double relativeCutoff) noexcept
{
    if (!isLibraryLoaded())
        return;

    // The longest kernel whose result fits the transform without wrapping round: a chunk of 512
    // and 513 taps give 512 + 513 - 1 = 1024 = fftSize samples.
    const int taps = bufferSize + 1;
    const double centre = taps / 2.0;
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;

    double sum = 0.0;
    for (int i = 0; i < taps; ++i)
    {
        const double offset = i - centre;
        double tap;
        // The centre falls on a tap only when taps is even (bufferSize 511: tap 256). The quotient
        // below would be 0 / 0 there, so its limit is used; the window is 1 at that point.
        if (offset == 0.0)
            tap = twoPi * relativeCutoff;
        else
        {
            const double window = 0.42 - 0.5 * std::cos (twoPi * i / taps) + 0.08 * std::cos (2.0 * twoPi * i / taps);
            tap = window * std::sin (twoPi * relativeCutoff * offset) / offset;
        }
        kernel[i] = (float)tap;
        sum += kernel[i];
    }

    // Taps that add up to 1 pass a constant input with gain 1.
    for (int i = 0; i < taps; ++i)
        kernel[i] = (float)(kernel[i] / sum);
    std::fill (kernel + taps, kernel + fftSize, 0.0f);

    // kernelPlan is null when the full-size transforms were not planned; only the time-domain
    // kernel is made then. The full spectrum is copied from kernelSpectrum, so it is updated after
    // this transform.
    if (kernelPlan != nullptr)
        fftExecute (kernelPlan);
    updateKernelFullSpectrum();
}

void FIRFilterBox::convolveWithKernel (int channel, float gain) noexcept
{
    if (channel < 0 || channel >= numberOfChannels)
        return;

    if (!isLibraryLoaded() || forwardPlan == nullptr)
    {
        sampleBuffer.clear (channel, 0, bufferSize);
        return;
    }

    if (isChannelSilent (channel))
    {
        convolveSilentChunk (channel);
        return;
    }

    const float* input = sampleBuffer.getReadPointer (channel);
    std::copy (input, input + bufferSize, samples);
    // The zeros make room for the bufferSize samples by which the result outlasts the chunk.
    std::fill (samples + bufferSize, samples + fftSize, 0.0f);
    fftExecute (forwardPlan);
    finishConvolution (channel, gain);
}

void FIRFilterBox::finishConvolution (int channel, float gain) noexcept
{
    // Chunk and kernel are real, so bins 0 to bufferSize determine the whole spectrum.
    for (int k = 0; k < halfFftSize; ++k)
    {
        const Complex a = spectrum[k];
        const Complex b = kernelSpectrum[k];
        spectrum[k] = {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }

    fftExecute (inversePlan);

    // FFTW's inverse is unnormalised: dividing by fftSize / gain restores the scale and applies the gain.
    scaleResult (samples, fftSize, gain);

    float* output = sampleBuffer.getWritePointer (channel);
    if (overlapAddSamples.hasBeenCleared())
        std::copy (samples, samples + bufferSize, output);
    else
    {
        const float* tail = overlapAddSamples.getReadPointer (channel);
        for (int i = 0; i < bufferSize; ++i)
            output[i] = samples[i] + tail[i];
    }

    // The old tail has been added by now and may be overwritten. The new one already carries this
    // chunk's gain, whatever gain the next call passes.
    std::copy (samples + bufferSize, samples + fftSize, overlapAddSamples.getWritePointer (channel));
    tailIsSilent[channel] = false;
}

void FIRFilterBox::scaleResult (float* data, int count, float gain) const noexcept
{
    // FFTW's inverse is unnormalised: dividing by fftSize / gain restores the scale and applies the
    // gain. For a power-of-two divisor (gain 1, or any power of two) the product with its
    // reciprocal is the same correctly rounded value as the quotient, and much cheaper.
    const float divisor = (float)fftSize / gain;
    int exponent = 0;
    // frexp returns exactly 0.5 for a positive power of two. With fftSize 1024, gain 0.5 gives
    // 2048 and multiplies; gain 0.8 gives about 1280, mantissa 0.625, and divides. Gain 0 makes
    // the divisor infinite, which turns finite samples into zeros.
    if (std::frexp (divisor, &exponent) == 0.5f)
    {
        const float reciprocal = 1.0f / divisor;
        for (int i = 0; i < count; ++i)
            data[i] *= reciprocal;
    }
    else
        for (int i = 0; i < count; ++i)
            data[i] /= divisor;
}

void FIRFilterBox::convolvePairWithKernel (int channelA, int channelB, float gain) noexcept
{
    // A silent channel goes the single way to use its cheaper path; an index out of range is
    // ignored there.
    if (!canConvolvePairs() || channelA == channelB || channelA < 0 || channelA >= numberOfChannels || channelB < 0 || channelB >= numberOfChannels || isChannelSilent (channelA) || isChannelSilent (channelB))
    {
        convolveWithKernel (channelA, gain);
        convolveWithKernel (channelB, gain);
        return;
    }

    // The kernel is real, so the transform of a·h + i·b·h is (A + i·B)·H: one complex transform
    // each way filters both channels, a in the real parts and b in the imaginary ones.
    const float* a = sampleBuffer.getReadPointer (channelA);
    const float* b = sampleBuffer.getReadPointer (channelB);
    for (int i = 0; i < bufferSize; ++i)
        pairedSamples[i] = {a[i], b[i]};
    std::fill (pairedSamples + bufferSize, pairedSamples + fftSize, Complex{0.0f, 0.0f});
    fftExecute (pairedForwardPlan);

    // The paired signal is complex, so its spectrum has no mirror symmetry and needs all fftSize
    // bins.
    for (int k = 0; k < fftSize; ++k)
    {
        const Complex x = pairedSpectrum[k];
        const Complex h = kernelFullSpectrum[k];
        pairedSpectrum[k] = {x.re * h.re - x.im * h.im, x.re * h.im + x.im * h.re};
    }
    fftExecute (pairedInversePlan);

    float* result = &pairedSamples[0].re;
    scaleResult (result, 2 * fftSize, gain);

    float* outputA = sampleBuffer.getWritePointer (channelA);
    float* outputB = sampleBuffer.getWritePointer (channelB);
    // Read before the getWritePointer calls below, which reset the buffer's cleared flag.
    const bool withTail = !overlapAddSamples.hasBeenCleared();
    float* tailA = overlapAddSamples.getWritePointer (channelA);
    float* tailB = overlapAddSamples.getWritePointer (channelB);
    for (int i = 0; i < bufferSize; ++i)
    {
        outputA[i] = withTail ? pairedSamples[i].re + tailA[i] : pairedSamples[i].re;
        outputB[i] = withTail ? pairedSamples[i].im + tailB[i] : pairedSamples[i].im;
    }
    for (int i = 0; i < bufferSize; ++i)
    {
        tailA[i] = pairedSamples[bufferSize + i].re;
        tailB[i] = pairedSamples[bufferSize + i].im;
    }
    tailIsSilent[channelA] = false;
    tailIsSilent[channelB] = false;
}

void FIRFilterBox::convolveSilentChunk (int channel) noexcept
{
    if (tailIsSilent[channel])
    {
        sampleBuffer.clear (channel, 0, bufferSize);
        return;
    }

    // No gain is applied, because the tail was scaled when it was made.
    sampleBuffer.copyFrom (channel, 0, overlapAddSamples, channel, 0, bufferSize);
    overlapAddSamples.clear (channel, 0, bufferSize);
    tailIsSilent[channel] = true;
}

bool FIRFilterBox::isChannelSilent (int channel) const noexcept
{
    if (sampleBuffer.hasBeenCleared())
        return true;
    const float* input = sampleBuffer.getReadPointer (channel);
    // Negative zero counts as silence; NaN does not, so it goes through the transforms.
    return std::all_of (input, input + bufferSize, [] (float x)
                        { return x == 0.0f; });
}
} // namespace quarn::dsp
