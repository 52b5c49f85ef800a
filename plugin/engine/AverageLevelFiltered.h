#pragma once

#include "quarn/dsp/Dither.h"
#include "quarn/dsp/FIRFilterBox.h"

#include <array>

namespace orvane
{

/** The average meter: one level per channel and chunk, in dB, by one of two algorithms.

    0, RMS: each channel low-pass filtered at 21 kHz, its RMS plus 3.0103 dB, so that a full-scale
    sine reads 0 dB like its peak. 1, ITU-R BS.1770-1: each channel K-weighted (pre-filter and RLB
    high-pass designed for the actual rate by quarn::dsp::KWeightingDesign, with the K-System
    meter's shelf) and low-pass filtered at 21 kHz; the weighted mean squares are summed over the
    channels into one loudness value that every channel shows.

    Threads: construction and setChannelWeight on the preparing thread; copyFromBuffer, getLevel,
    reset and setAlgorithm on the audio thread (setAlgorithm re-initialises the filters, so the
    processor hands a change of algorithm to the audio thread rather than calling it elsewhere).
*/
class AverageLevelFiltered : public quarn::dsp::FIRFilterBox
{
public:
    /** Builds the meter for the rate in Hz and chunks of bufferSize samples, with the given algorithm. */
    AverageLevelFiltered (int numberOfChannels, double sampleRate, int bufferSize, int algorithm);
    /** As above, with the FFTW library taken from the given file. */
    AverageLevelFiltered (int numberOfChannels, double sampleRate, int bufferSize, int algorithm, const juce::File& libraryFile);
    ~AverageLevelFiltered() override = default;

    /** Selects 0 (RMS) for 0 and 1 (ITU-R BS.1770-1) for any other value and re-initialises the filters, unless value equals the algorithm in force. */
    void setAlgorithm (int algorithm) noexcept;
    /** The algorithm in force: 0 or 1. */
    int getAlgorithm() const noexcept { return algorithm; }

    /** Replaces the loudness weight of a channel, which starts as quarn::dsp::ChannelWeights gives it for
        the channel count (for layouts whose channel order differs). Preparing thread. */
    void setChannelWeight (int channel, float weight) noexcept;
    /** The loudness weight of a channel, 0 outside the channel range. */
    float getChannelWeight (int channel) const noexcept;

    /** Clears the filter state; every channel reads the meter floor until the next chunk. Audio thread. */
    void reset() noexcept override;

    /** Measures one chunk: numberOfSamples (the chunk size) of every source channel; clear channels count as silence. Audio thread. */
    void copyFromBuffer (const juce::AudioBuffer<float>& source, int numberOfSamples) noexcept;

    /** The channel's level of the last chunk in dB, never below the meter floor; 0 beyond the channels. Audio thread. */
    float getLevel (int channel) const noexcept;

    /** Stage-1 (pre-filter) coefficients: numerator b0, b1, b2 and the negated denominator −1, −a1, −a2. */
    const std::array<double, 3>& getPreFilterB() const noexcept { return preFilterB; }
    const std::array<double, 3>& getPreFilterA() const noexcept { return preFilterA; }
    /** Stage-2 (RLB high-pass) coefficients, as above. */
    const std::array<double, 3>& getWeightingB() const noexcept { return weightingB; }
    const std::array<double, 3>& getWeightingA() const noexcept { return weightingA; }

    /** dB added to RMS levels: 3.0103 for RMS, 0 for ITU-R BS.1770-1. */
    float peakToAverageCorrection = 0.0f;

private:
    void initialiseFilters() noexcept;
    void designKWeighting() noexcept;
    void runBiquads (const int* channels, int count, const std::array<double, 3>& b, const std::array<double, 3>& a,
                     juce::AudioBuffer<float>& inputHistory, juce::AudioBuffer<float>& outputHistory,
                     const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) noexcept;
    template <int lanes>
    void runBiquadGroup (const int* channels, const std::array<double, 3>& b, const std::array<double, 3>& a,
                         juce::AudioBuffer<float>& inputHistory, juce::AudioBuffer<float>& outputHistory,
                         const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) noexcept;
    void measureRms() noexcept;
    void measureLoudness() noexcept;

    const double sampleRate;
    juce::HeapBlock<float> channelLevels;
    juce::HeapBlock<float> channelWeights;
    juce::HeapBlock<int> countedChannels;
    std::array<double, 3> preFilterB{}, preFilterA{}, weightingB{}, weightingA{};
    juce::AudioBuffer<float> preFilterInputHistory, preFilterOutputHistory;
    juce::AudioBuffer<float> weightingInputHistory, weightingOutputHistory;
    /** Per channel, the output of the first K-weighting stage (the input of the second). */
    juce::AudioBuffer<float> filterOutput;
    quarn::dsp::Dither dither;
    int algorithm = -1;
};
} // namespace orvane
