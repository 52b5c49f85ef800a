/*
 * Checks a chunk-wise low-pass convolution against a kernel worked out directly in double. The
 * convolution tests write a chunk into the filter's own buffer, convolve it in place and read the
 * result from the same buffer, so it is refilled before each call. What one chunk leaves over for
 * the next is state inside the filter, which is why several chunks are run in a row. The other
 * tests cover a library that is missing and the place where it is looked for by default.
 */
#include <gtest/gtest.h>
#include "quarn/dsp/FIRFilterBox.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{
// The kernel expected for this size has one tap more, 257, so the response to a chunk reaches into
// the next one.
constexpr int chunk = 256;

// Exposes the chunk buffer for the tests.
struct TestFilter : quarn::dsp::FIRFilterBox
{
    using FIRFilterBox::FIRFilterBox;
    float* channel (int c) { return sampleBuffer.getWritePointer (c); }
    // Silences all channels before filling one, so a second call for another channel would wipe
    // the first.
    void fill (int c, float value)
    {
        sampleBuffer.clear();
        std::fill (channel (c), channel (c) + bufferSize, value);
    }
};

// The Blackman-windowed sinc of M + 1 taps with unity DC gain, from its definition.
std::vector<double> expectedKernel (int M, double fc)
{
    const int N = M + 1;
    const double centre = N / 2.0, twoPi = 2.0 * M_PI;
    std::vector<double> h ((size_t)N);
    double sum = 0.0;
    for (int i = 0; i < N; ++i)
    {
        // With M = 256 the centre is 128.5, so t runs from -128.5 to 127.5 in whole steps and
        // misses 0. The t == 0 branch, the limit of the sinc, is reached only for an odd M.
        const double t = i - centre;
        const double w = 0.42 - 0.5 * std::cos (twoPi * i / N) + 0.08 * std::cos (2.0 * twoPi * i / N);
        h[(size_t)i] = t == 0.0 ? twoPi * fc : w * std::sin (twoPi * fc * t) / t;
        sum += h[(size_t)i];
    }
    for (auto& tap : h)
        tap /= sum;
    return h;
}

// Captures what is written to stderr (the debug output) while it lives.
struct StderrCapture
{
    StderrCapture() :
        file (std::tmpfile()), saved (dup (2))
    {
        std::fflush (stderr);
        dup2 (fileno (file), 2);
    }
    std::string finish()
    {
        // Text still held by the stream has to reach the temporary file before descriptor 2 points
        // back to the real stderr.
        std::fflush (stderr);
        dup2 (saved, 2);
        close (saved);
        std::string text;
        std::rewind (file);
        for (int ch; (ch = std::fgetc (file)) != EOF;)
            text += (char)ch;
        std::fclose (file);
        return text;
    }
    FILE* file;
    int saved;
};
} // namespace

TEST (FIRFilterBox, ImpulseGivesTheKernelAcrossTwoChunks)
{
    TestFilter filter (2, chunk);
    ASSERT_TRUE (filter.isLibraryLoaded()) << filter.getLibraryFile().getFullPathName();
    filter.designLowPassKernel (0.2);
    const auto h = expectedKernel (chunk, 0.2);

    EXPECT_NEAR (h[0], 0.0, 1e-15); // the window's first tap
    // The taps mirror around 128.5: tap 1 equals tap 256, tap 2 equals tap 255, and tap 0 has no
    // partner.
    for (int i = 1; i <= chunk; ++i)
        EXPECT_NEAR (h[(size_t)i], h[(size_t)(chunk + 1 - i)], 1e-12);

    filter.fill (0, 0.0f);
    filter.channel (0)[0] = 1.0f;
    filter.convolveWithKernel (0, 1.0f);
    for (int i = 0; i < chunk; ++i)
        ASSERT_NEAR (filter.channel (0)[i], h[(size_t)i], 1e-6) << i;

    // Silence goes in, so the output is the carried tail alone: 257 taps from an impulse at sample
    // 0 leave one, h[256], for sample 0 of this chunk.
    filter.fill (0, 0.0f);
    filter.convolveWithKernel (0, 1.0f);
    EXPECT_NEAR (filter.channel (0)[0], h[(size_t)chunk], 1e-6);
    for (int i = 1; i < chunk; ++i)
        ASSERT_NEAR (filter.channel (0)[i], 0.0, 1e-6);
}

TEST (FIRFilterBox, ConstantSettlesToTheGainAndResetForgetsThePast)
{
    for (float gain : {1.0f, 0.25f})
    {
        TestFilter filter (1, chunk);
        filter.designLowPassKernel (0.1);
        // From the second chunk on, all 257 taps lie over ones, so each output is the sum of the
        // taps, 1, times the gain.
        for (int i = 0; i < 3; ++i)
        {
            filter.fill (0, 1.0f);
            filter.convolveWithKernel (0, gain);
        }
        for (int i = 0; i < chunk; ++i)
            ASSERT_NEAR (filter.channel (0)[i], gain, 1e-5);

        // Without the reset the tail of the constant would add to the impulse response. The kernel
        // has to survive it, as it is not designed again.
        filter.reset();
        filter.fill (0, 0.0f);
        filter.channel (0)[0] = 1.0f;
        filter.convolveWithKernel (0, 1.0f);
        const auto h = expectedKernel (chunk, 0.1);
        for (int i = 0; i < chunk; ++i)
            ASSERT_NEAR (filter.channel (0)[i], h[(size_t)i], 1e-6) << i;
    }
}

TEST (FIRFilterBox, MissingLibraryIsReportedOnceAndGivesSilence)
{
    quarn::dsp::FftwRunner::setMissingLibraryMessageBoxAllowed (false);
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-dir/libfftw3f.so.3");

    // Starts before the filter is built and ends after it is destroyed, so a report from any stage
    // of its life is counted.
    StderrCapture capture;
    {
        TestFilter filter (1, chunk, missing);
        EXPECT_FALSE (filter.isLibraryLoaded());
        filter.designLowPassKernel (0.25);
        filter.fill (0, 1.0f);
        filter.convolveWithKernel (0, 1.0f);
        for (int i = 0; i < chunk; ++i)
            ASSERT_EQ (filter.channel (0)[i], 0.0f);
    }
    const auto text = capture.finish();
    quarn::dsp::FftwRunner::setMissingLibraryMessageBoxAllowed (true);

    const std::string expected = "Could not find the FFTW library at " + missing.getFullPathName().toStdString();
    EXPECT_NE (text.find (expected), std::string::npos) << text;
    // The first and the last match coincide only if the message occurs once.
    EXPECT_EQ (text.find (expected), text.rfind (expected)) << "reported more than once";
}

TEST (FIRFilterBox, DefaultLibraryLiesBesideTheRunningModule)
{
    const auto file = quarn::dsp::FftwRunner::getDefaultLibraryFile();
    const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    EXPECT_EQ (file, module.getParentDirectory().getChildFile ("orvane/fftw/" ORVANE_FFTW_FILE_NAME));
    EXPECT_TRUE (file.existsAsFile());
}

TEST (FIRFilterBox, PairedConvolutionFiltersBothChannelsLikeTwoSingleOnes)
{
    // Three channels: 0 and 1 go through the paired transform, 2 (a copy of 1) through the single
    // one. Noise over chunks (tails carried), then channel 0 silent for one chunk (the pair falls
    // back to single transforms), with gains 1 and 0.75.
    for (float gain : {1.0f, 0.75f})
    {
        struct PairFilter : TestFilter
        {
            using TestFilter::TestFilter;
            void enablePairs() { planPairedTransforms(); }
        } paired (3, chunk), single (3, chunk);
        paired.enablePairs();
        ASSERT_TRUE (paired.canConvolvePairs());
        paired.designLowPassKernel (0.2);
        single.designLowPassKernel (0.2);

        juce::Random random (11);
        for (int k = 0; k < 6; ++k)
        {
            for (int i = 0; i < chunk; ++i)
            {
                // Both filters get the same a and b, so skipping the random draw in chunk 3 cannot
                // make their inputs differ.
                const float a = k == 3 ? 0.0f : random.nextFloat() - 0.5f;
                const float b = 0.8f * (random.nextFloat() - 0.5f);
                paired.channel (0)[i] = single.channel (0)[i] = a;
                paired.channel (1)[i] = single.channel (1)[i] = b;
            }
            paired.convolvePairWithKernel (0, 1, gain);
            single.convolveWithKernel (0, gain);
            single.convolveWithKernel (1, gain);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < chunk; ++i)
                    ASSERT_NEAR (paired.channel (c)[i], single.channel (c)[i], 2e-6f) << gain << " chunk " << k << " channel " << c << " at " << i;
        }
    }
}
