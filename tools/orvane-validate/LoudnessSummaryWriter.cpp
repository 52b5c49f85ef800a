/*
 * Turns one measurement result into an indented block of text, built top to bottom in a single
 * string. A failed file stops after its name and error line, so its measures are not read. Small
 * helpers settle number formatting, missing values and column alignment, and the main function
 * decides which lines appear. Nothing is kept between calls.
 */
#include "LoudnessSummaryWriter.h"

namespace
{
/** Two decimals, rounded first so that a value just below zero reads 0.00 rather than -0.00. */
juce::String decimals (double number, int places = 2)
{
    // For -0.004 with two places, rounding gives -0.0, which compares equal to 0.0 and is replaced
    // by plain zero.
    const double scale = std::pow (10.0, places);
    const double rounded = std::round (number * scale) / scale;
    return juce::String (rounded == 0.0 ? 0.0 : rounded, places);
}

// "n/a" stands for a value that does not exist, such as the loudness of silence.
juce::String value (const std::optional<double>& number, const char* unit)
{
    return number ? decimals (*number) + " " + unit : juce::String ("n/a");
}

/** A level or gain where the sign matters: "+0.04 dBTP" is an over, and one of +0.001 still reads
    "+0.00", never as if it were none. */
juce::String signedValue (const std::optional<double>& number, const char* unit)
{
    if (!number)
        return "n/a";
    // The sign comes from the unrounded number, so -0.001 reads "0.00" without one.
    return (*number > 0.0 ? "+" : "") + decimals (*number) + " " + unit;
}

// An absent time gives an empty string, so callers can append the result unconditionally.
juce::String at (const std::optional<double>& seconds)
{
    return seconds ? " at " + juce::String (*seconds, 3) + " s" : juce::String();
}

// Padding does not shorten a label: the longest one used here, "channel sample peaks:", has 21
// characters and so keeps one space before its text.
juce::String line (const char* label, const juce::String& text)
{
    return "  " + juce::String (label).paddedRight (' ', 22) + text + "\n";
}
} // namespace

juce::String LoudnessSummaryWriter::format (const LoudnessFileMeasurement::Result& result)
{
    juce::String text = (result.album ? juce::String ("album (all files together)") : result.file) + "\n";
    if (result.errorCode != 0)
        return text + line ("error:", result.error);

    const auto& m = result.measures;
    // Channels are counted from zero inside and from one in the text. The name in brackets is left
    // out when the list of names is too short.
    const auto channelName = [&] (int c)
    { return "channel " + juce::String (c + 1) + (c < result.channelNames.size() ? " (" + result.channelNames[c] + ")" : juce::String()); };
    // The album's files may differ in rate or channels; then it has no one value of them.
    juce::String format;
    if (result.album)
        format << result.albumFiles << (result.albumFiles == 1 ? " file, " : " files, ");
    // A rate or channel count of zero is written as "mixed".
    format << (result.sampleRate > 0.0 ? juce::String (result.sampleRate, 0) + " Hz, " : juce::String ("mixed rates, "));
    format << (result.channels > 0 ? juce::String (result.channels) + (result.channels == 1 ? " channel, " : " channels, ") : juce::String ("mixed channels, "));
    text << line ("format:", format + juce::String (result.seconds, 3) + " s");
    if (result.layout.isNotEmpty())
        text << line ("layout:", result.layout);
    text << line ("integrated:", value (m.integratedLufs, "LUFS"));
    text << line ("loudness range:", value (m.loudnessRangeLu, "LU"));
    text << line ("max momentary:", value (m.maxMomentaryLufs, "LUFS") + at (m.maxMomentarySeconds));
    text << line ("max short-term:", value (m.maxShortTermLufs, "LUFS") + at (m.maxShortTermSeconds));
    // The channel is named only when there is a peak and its index is not negative.
    text << line ("max true peak:", signedValue (m.maxTruePeakDbtp, "dBTP") + at (m.maxTruePeakSeconds) + (m.maxTruePeakDbtp && m.maxTruePeakChannel >= 0 ? ", " + channelName (m.maxTruePeakChannel) : juce::String()));
    text << line ("max sample peak:", signedValue (m.maxSamplePeakDbfs, "dBFS"));
    text << line ("PLR:", value (m.peakToLoudnessRatioLu, "LU"));
    juce::String overflows (m.overflows);
    if (!m.firstOverflowSeconds.empty())
    {
        juce::StringArray times;
        for (const auto t : m.firstOverflowSeconds)
            times.add (juce::String (t, 3));
        // With 12 overflows and two stored times the text reads "12, the first at 0.100 0.200 s";
        // with exactly two it reads "2, at 0.100 0.200 s".
        overflows << (m.overflows > (long long)m.firstOverflowSeconds.size() ? ", the first at " : ", at ") << times.joinIntoString (" ") << " s";
    }
    text << line ("overflows:", overflows);
    if (m.nonFiniteSamples > 0)
        text << line ("non-finite samples:", juce::String (m.nonFiniteSamples) + " (NaN or infinite: overflows, measured as silence)");
    if (result.channels > 1 && (int)m.channelTruePeakDbtp.size() == result.channels)
    {
        juce::StringArray truePeaks, samplePeaks;
        for (int c = 0; c < result.channels; ++c)
        {
            const auto name = c < result.channelNames.size() ? result.channelNames[c] + " " : juce::String();
            // The empty unit leaves a trailing space, which is trimmed; the unit is written once
            // after the joined list.
            truePeaks.add (name + signedValue (m.channelTruePeakDbtp[(size_t)c], "").trimEnd());
            samplePeaks.add (name + signedValue (m.channelSamplePeakDbfs[(size_t)c], "").trimEnd());
        }
        text << line ("channel true peaks:", truePeaks.joinIntoString (", ") + " dBTP");
        text << line ("channel sample peaks:", samplePeaks.joinIntoString (", ") + " dBFS");
    }

    const auto& d = result.delivery;
    if (d.checked)
    {
        text << line ("verdict:", d.pass ? juce::String ("pass") : "fail (" + d.failed.joinIntoString (", ") + ")");
        // The two gains are optional independently of each other, and appear whether the verdict
        // is pass or fail.
        if (d.gainToTargetDb)
            text << line ("gain to target:", signedValue (d.gainToTargetDb, "dB"));
        if (d.maxGainDb)
            text << line ("max gain:", signedValue (d.maxGainDb, "dB") + " (true peak at its limit)");
    }
    return text;
}
