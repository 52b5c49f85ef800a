/*
 * Pools the results of several files into one record. Each add appends the file's window energies
 * to two growing lists, folds its maxima and overflow counts into the running record, and moves
 * its times by the length of the files before it, so files must be added in playing order.
 * Loudness and range are worked out only in getResult, from the pooled energies, because they
 * cannot be derived from the files' own figures. One failed file makes the whole result an error.
 */
#include "LoudnessAlbum.h"

#include "quarn/dsp/LoudnessRules.h"
#include "quarn/loudness/LoudnessGate.h"
#include "quarn/loudness/LoudnessRange.h"

#include <algorithm>

using quarn::loudness::LoudnessGate;
using quarn::loudness::LoudnessRange;

namespace
{
/** The larger of the album's value and the file's; the file's time (moved by offset) when it is
    larger, so that a maximum equal to an earlier one keeps the earlier place. */
void takeMaximum (std::optional<double>& albumValue, std::optional<double>& albumSeconds, const std::optional<double>& fileValue,
                  const std::optional<double>& fileSeconds, double offset)
{
    // The strict comparison keeps the earlier place on a tie: with -1.0 in the album, a file's
    // -1.0 changes nothing, and -0.9 replaces it.
    if (!fileValue || (albumValue && !(*fileValue > *albumValue)))
        return;
    albumValue = fileValue;
    // With 180 s of earlier files, a maximum at 12.5 s is placed at 192.5 s. A maximum without a
    // time clears the old time, which belonged to another value.
    albumSeconds = fileSeconds ? std::optional<double> (*fileSeconds + offset) : std::nullopt;
}

void takeChannelMaxima (std::vector<std::optional<double>>& albumPeaks, const std::vector<std::optional<double>>& filePeaks)
{
    // Channels are matched by index and the longer list's surplus is ignored; the album's lists
    // keep the size the first measured file gave them.
    for (size_t c = 0; c < albumPeaks.size() && c < filePeaks.size(); ++c)
        if (filePeaks[c] && (!albumPeaks[c] || *filePeaks[c] > *albumPeaks[c]))
            albumPeaks[c] = filePeaks[c];
}
} // namespace

void LoudnessAlbum::add (const LoudnessFileMeasurement::Result& file)
{
    ++files;
    if (file.errorCode != 0)
    {
        // A failed file is counted but adds no energies, peaks or seconds, and the first error
        // code is the one kept.
        ++failedFiles;
        if (firstErrorCode == 0)
            firstErrorCode = file.errorCode;
        return;
    }

    const auto& f = file.measures;
    auto& a = album.measures;
    const double offset = album.seconds;
    // True for the first measured file even when failed ones came before it: after one failure and
    // one success, 2 - 1 is 1.
    if (files - failedFiles == 1)
    {
        album.sampleRate = file.sampleRate;
        album.channels = file.channels;
        album.layout = file.layout;
        album.channelNames = file.channelNames;
        a.channelTruePeakDbtp.assign (f.channelTruePeakDbtp.size(), std::nullopt);
        a.channelSamplePeakDbfs.assign (f.channelSamplePeakDbfs.size(), std::nullopt);
    }
    // Both flags stay set once a file differs from the first measured one.
    mixedRates = mixedRates || file.sampleRate != album.sampleRate;
    mixedLayouts = mixedLayouts || file.channels != album.channels || file.layout != album.layout;
    // A file that names its channels and one that does not (a WAV without a channel mask) still
    // share the layout; the names are then left out.
    if (file.channelNames != album.channelNames)
        album.channelNames.clear();

    // Each file's own gating blocks and short-term windows, none across the files' boundaries.
    const auto gating = LoudnessGate::slidingWindowEnergies (f.blockEnergies, quarn::dsp::LoudnessRules::blocksPerMomentaryWindow);
    // The energies themselves are kept because the gate's relative threshold depends on the blocks
    // of all files; averaging the files' loudness values would give another figure.
    gatingBlockEnergies.insert (gatingBlockEnergies.end(), gating.begin(), gating.end());
    const auto range = LoudnessRange::windowsForRange (LoudnessGate::slidingWindowEnergies (f.blockEnergies, quarn::dsp::LoudnessRules::blocksPerShortTermWindow));
    rangeWindowEnergies.insert (rangeWindowEnergies.end(), range.begin(), range.end());

    takeMaximum (a.maxMomentaryLufs, a.maxMomentarySeconds, f.maxMomentaryLufs, f.maxMomentarySeconds, offset);
    takeMaximum (a.maxShortTermLufs, a.maxShortTermSeconds, f.maxShortTermLufs, f.maxShortTermSeconds, offset);
    // takeMaximum does not say whether it took the value, so a change from the old one shows it.
    // On a tie the channel stays that of the earlier file, as the time does.
    const auto truePeakBefore = a.maxTruePeakDbtp;
    takeMaximum (a.maxTruePeakDbtp, a.maxTruePeakSeconds, f.maxTruePeakDbtp, f.maxTruePeakSeconds, offset);
    if (a.maxTruePeakDbtp != truePeakBefore)
        a.maxTruePeakChannel = f.maxTruePeakChannel;
    if (f.maxSamplePeakDbfs && (!a.maxSamplePeakDbfs || *f.maxSamplePeakDbfs > *a.maxSamplePeakDbfs))
        a.maxSamplePeakDbfs = f.maxSamplePeakDbfs;
    takeChannelMaxima (a.channelTruePeakDbtp, f.channelTruePeakDbtp);
    takeChannelMaxima (a.channelSamplePeakDbfs, f.channelSamplePeakDbfs);

    a.overflows += f.overflows;
    a.nonFiniteSamples += f.nonFiniteSamples;
    // The list fills from the earliest files and stops at the limit, while the overflow count
    // above goes on.
    for (const auto t : f.firstOverflowSeconds)
        if ((int)a.firstOverflowSeconds.size() < quarn::loudness::LoudnessMeter::maximumOverflowTimes)
            a.firstOverflowSeconds.push_back (t + offset);
    // The next file's offset: files of 180 s and 200 s put the third one at 380 s.
    album.seconds += file.seconds;
}

LoudnessFileMeasurement::Result LoudnessAlbum::getResult() const
{
    // Works on a copy, so the running record stays as it was and more files may be added
    // afterwards.
    auto result = album;
    result.album = true;
    result.albumFiles = files;
    result.file.clear();
    if (files == 0 || failedFiles > 0)
    {
        // Drops the partial sums and maxima, so that nothing measured from some of the files gets
        // out with the error.
        result = {};
        result.album = true;
        result.albumFiles = files;
        result.errorCode = firstErrorCode != 0 ? firstErrorCode : LoudnessFileMeasurement::unsupportedFormat;
        result.error = files == 0 ? juce::String ("no files, so no album")
                                  : juce::String (failedFiles) + " of " + juce::String (files) + (files == 1 ? " file" : " files") + " not measured, so the album's loudness is not known";
        return result;
    }

    auto& m = result.measures;
    m.integratedLufs = LoudnessGate::integratedLoudness (gatingBlockEnergies);
    m.loudnessRangeLu = LoudnessRange::measure (rangeWindowEnergies);
    // A true peak of -1.0 dBTP at -14.0 LUFS gives 13.0 LU.
    if (m.maxTruePeakDbtp && m.integratedLufs)
        m.peakToLoudnessRatioLu = *m.maxTruePeakDbtp - *m.integratedLufs;
    // What differs between the files has no one value for the album.
    if (mixedRates)
        result.sampleRate = 0.0;
    // With different layouts the same index can mean different channels, so the values per channel
    // are dropped.
    if (mixedLayouts)
    {
        result.channels = 0;
        result.layout.clear();
        result.channelNames.clear();
        m.channelTruePeakDbtp.clear();
        m.channelSamplePeakDbfs.clear();
    }
    return result;
}
