#include <gtest/gtest.h>
#include "quarn/dsp/RateConverter.h"
#include "quarn/dsp/InterpolationKernel.h"

#include <cmath>
#include <limits>
#include <vector>

using quarn::dsp::RateConverter;

namespace
{
// Opens the converter's two ways of up-sampling a chunk to the test.
struct Converter : RateConverter
{
    Converter (int channels, int chunkSize, int factor, bool eightWide) :
        RateConverter (channels, chunkSize, factor)
    {
        useAvx = useAvx && eightWide;
    }

    const float* upsample (const juce::AudioBuffer<float>& chunk)
    {
        copyToInput (chunk, chunk.getNumSamples());
        upsampleInput();
        return sampleBuffer.getReadPointer (0);
    }
    const float* upsampled (int channel) const { return sampleBuffer.getReadPointer (channel); }

    std::vector<float> peaks (const juce::AudioBuffer<float>& chunk)
    {
        std::vector<float> result ((size_t)numberOfChannels);
        copyToInput (chunk, chunk.getNumSamples());
        upsampleInputPeaks (result.data());
        return result;
    }
};

} // namespace

TEST (RateConverter, UpsampledChunksMatchDirectInterpolationAndThePeaksTheirLargestMagnitude)
{
    // Every factor pairs its phases differently (odd factors leave one phase alone); three channels,
    // one of them silent in places, run over chunks that include a silent chunk after signal.
    // Both widths of the vector loops run (the eight-wide ones where the processor has AVX), and an
    // odd chunk size leaves remainders after every vector loop.
    constexpr int channels = 3, chunks = 6;
    for (int chunkSize : {64, 21})
        for (bool eightWide : {true, false})
            for (int factor : {1, 2, 3, 4, 8})
            {
                const int M = chunkSize * factor;
                const auto h = interpolationKernel (chunkSize, factor);
                juce::Random random (factor);
                std::vector<std::vector<float>> input (channels, std::vector<float> (chunkSize * chunks));
                for (int c = 0; c < channels; ++c)
                    for (int n = 0; n < chunkSize * chunks; ++n)
                    {
                        const int k = n / chunkSize;
                        const bool silent = (c == 1 && k % 3 != 1) || (c == 2 && k == 4);
                        input[(size_t)c][(size_t)n] = silent ? 0.0f : random.nextFloat() * 2.0f - 1.0f;
                    }

                Converter upsampler (channels, chunkSize, factor, eightWide), meter (channels, chunkSize, factor, eightWide);
                ASSERT_TRUE (upsampler.isLibraryLoaded());
                juce::AudioBuffer<float> chunk (channels, chunkSize);
                for (int k = 0; k < chunks; ++k)
                {
                    for (int c = 0; c < channels; ++c)
                        std::copy (input[(size_t)c].begin() + k * chunkSize, input[(size_t)c].begin() + (k + 1) * chunkSize, chunk.getWritePointer (c));
                    upsampler.upsample (chunk);
                    const auto peaks = meter.peaks (chunk);

                    for (int c = 0; c < channels; ++c)
                    {
                        SCOPED_TRACE (testing::Message() << "chunk size " << chunkSize << (eightWide ? ", " : ", four-wide, ") << "factor " << factor << ", chunk " << k << ", channel " << c);
                        // Output samples k·M … (k+1)·M − 1 of the zero-stuffed signal convolved with h.
                        const float* upsampled = upsampler.upsampled (c);
                        float largest = 0.0f;
                        double worstError = 0.0;
                        for (int n = k * M; n < (k + 1) * M; ++n)
                        {
                            double y = 0.0;
                            for (int j = std::max (0, (n - (int)h.size()) / factor); j <= n / factor; ++j)
                            {
                                const int tap = n - j * factor;
                                if (tap >= 0 && tap < (int)h.size())
                                    y += input[(size_t)c][(size_t)j] * h[(size_t)tap];
                            }
                            worstError = std::max (worstError, std::abs (upsampled[n - k * M] - y));
                            largest = std::max (largest, std::abs (upsampled[n - k * M]));
                        }
                        EXPECT_LT (worstError, 2e-5);
                        EXPECT_EQ (peaks[(size_t)c], largest);
                    }
                }
            }
}

TEST (RateConverter, NaNInAChunkShowsInItsPeakAndTheNextThenPassesOut)
{
    // As with any FFT convolution the NaN reaches every up-sampled sample of its chunk and of the
    // tail it leaves; two chunks later the peak is a number again.
    constexpr int chunkSize = 64;
    for (bool eightWide : {true, false})
    {
        Converter meter (2, chunkSize, 4, eightWide);
        juce::AudioBuffer<float> chunk (2, chunkSize);
        for (int k = 0; k < 4; ++k)
        {
            for (int i = 0; i < chunkSize; ++i)
                for (int c = 0; c < 2; ++c)
                    chunk.setSample (c, i, 0.5f * (float)std::sin (0.3 * (k * chunkSize + i)));
            if (k == 1)
                chunk.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
            const auto peaks = meter.peaks (chunk);
            EXPECT_EQ (std::isnan (peaks[0]), k == 1 || k == 2) << k << (eightWide ? "" : ", four-wide");
            EXPECT_FALSE (std::isnan (peaks[1])) << k << (eightWide ? "" : ", four-wide");
            if (k == 3)
            {
                EXPECT_NEAR (peaks[0], 0.5f, 0.01f);
            }
        }
    }
}
