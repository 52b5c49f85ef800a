#pragma once

#include "quarn/loudness/LoudnessBlockEnergies.h"
#include "quarn/loudness/LoudnessPiece.h"

#include <memory>
#include <optional>
#include <vector>

namespace quarn::loudness
{
/** The loudness measures of a whole programme: integrated loudness (BS.1770-4, EBU R 128 gating),
    loudness range (EBU Tech 3342), maximum momentary and short-term loudness, maximum true peak
    (the TruePeakMeter's, largest over the channels), maximum sample peak, peak-to-loudness ratio
    and the overflow count (quarn::dsp::OverflowRule); a non-finite sample is an overflow and is
    measured as silence. Channels are weighted as
    quarn::dsp::ChannelWeights gives them, by their channel count or by the weights given; the true
    peak is never below the sample peak (TruePeakMeter::atLeastSamplePeak).

    Offline: each channel keeps its own filter, block list and true-peak meter, so different channels
    may be processed on different threads at once; getMeasures needs all channels finished. The block
    lists grow with the programme, so this is not for the audio thread.
*/
class LoudnessMeter
{
public:
    /** What a programme measured; a value that does not exist (the loudness of silence, the
        short-term maximum of a programme under 3 s) is empty. */
    struct Measures
    {
        std::optional<double> integratedLufs, loudnessRangeLu, maxMomentaryLufs, maxShortTermLufs;
        std::optional<double> maxTruePeakDbtp, maxSamplePeakDbfs, peakToLoudnessRatioLu;
        long long overflows = 0;
        /** How many of the overflows were non-finite samples (NaN or infinite), measured as silence. */
        long long nonFiniteSamples = 0;

        /** Where things happen, in seconds from the start: the maximum true peak (within about
            half a true-peak chunk, 11 ms at 48 kHz, placed at the largest sample near it) and its
            channel (from 0), the end of the loudest momentary and short-term windows, and the first
            overflows (up to maximumOverflowTimes of them, over all channels). */
        std::optional<double> maxTruePeakSeconds, maxMomentarySeconds, maxShortTermSeconds;
        int maxTruePeakChannel = -1;
        std::vector<double> firstOverflowSeconds;
        /** Each channel's true peak and sample peak (empty entries for silence). */
        std::vector<std::optional<double>> channelTruePeakDbtp, channelSamplePeakDbfs;
        /** The weighted energies of the 100 ms blocks the loudness was measured from (see
            weightedBlockEnergies): pooled over several programmes, they give the loudness of all of
            them together. */
        std::vector<double> blockEnergies;
    };

    /** The most overflow times kept. */
    static constexpr int maximumOverflowTimes = LoudnessPiece::maximumOverflowPositions;

    /** A meter for the channels at the sample rate in Hz, with FFTW from the default location. */
    LoudnessMeter (int numberOfChannels, double sampleRate);
    /** As above, with FFTW taken from the given file. */
    LoudnessMeter (int numberOfChannels, double sampleRate, const juce::File& fftwLibraryFile);
    /** A meter for as many channels as weights, each weighted by its entry (see quarn::dsp::ChannelWeights). */
    LoudnessMeter (std::vector<double> channelWeights, double sampleRate, const juce::File& fftwLibraryFile);
    ~LoudnessMeter();

    /** Per 100 ms block that every channel has completed, the weighted sum of the channels' K-weighted
        mean squares: the energies of which the momentary and short-term windows are built. */
    static std::vector<double> weightedBlockEnergies (const std::vector<const LoudnessBlockEnergies*>& channelEnergies,
                                                      const std::vector<double>& channelWeights);
    /** The same of each channel's list of block energies. */
    static std::vector<double> weightedBlockEnergies (const std::vector<const std::vector<double>*>& channelEnergies,
                                                      const std::vector<double>& channelWeights);

    /** The measures of a whole programme from what each channel measured of it (each the pieces of
        the channel joined from the programme's start, see LoudnessPiece::Summary), as getMeasures
        gives them; the true peak stays empty when truePeakAvailable is false. */
    static Measures measuresOf (const std::vector<LoudnessPiece::Summary>& channelSummaries, const std::vector<double>& channelWeights,
                                double sampleRate, bool truePeakAvailable);

    int getNumberOfChannels() const noexcept { return (int)channels.size(); }
    /** The loudness weight of each channel. */
    const std::vector<double>& getChannelWeights() const noexcept { return weights; }
    double getSampleRate() const noexcept { return sampleRate; }
    /** False when FFTW could not be loaded: the true peak then stays empty. */
    bool isTruePeakAvailable() const noexcept;

    /** Starts a new programme; reserves room for the given length in seconds when known. */
    void reset (double expectedSeconds = 0.0);

    /** Measures the next numberOfSamples samples of one channel. */
    void processChannel (int channel, const float* samples, int numberOfSamples);
    /** Ends a channel: runs its last true-peak chunk and the interpolation filter's delay out. */
    void finishChannel (int channel);

    /** The measures of the programme, after every channel has been finished. */
    Measures getMeasures() const;

private:
    const double sampleRate;
    const std::vector<double> weights;
    /** Each channel measured as one piece: the whole programme. */
    std::vector<std::unique_ptr<LoudnessPiece>> channels;
};
} // namespace quarn::loudness
