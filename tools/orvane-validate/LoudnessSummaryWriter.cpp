#include "LoudnessSummaryWriter.h"

namespace
{
// "n/a" stands for a value that does not exist, such as the loudness of silence.
juce::String value (const std::optional<double>& number, const char* unit)
{
    if (!number)
        return "n/a";
    // Rounded first, so that a value just below zero reads 0.0 rather than -0.0.
    const double rounded = std::round (*number * 10.0) / 10.0;
    return juce::String (rounded == 0.0 ? 0.0 : rounded, 1) + " " + unit;
}

juce::String line (const char* label, const juce::String& text)
{
    return "  " + juce::String (label).paddedRight (' ', 22) + text + "\n";
}
} // namespace

juce::String LoudnessSummaryWriter::format (const LoudnessFileMeasurement::Result& result)
{
    juce::String text = result.file + "\n";
    if (result.errorCode != 0)
        return text + line ("error:", result.error);

    const auto& m = result.measures;
    text << line ("format:", juce::String (result.sampleRate, 0) + " Hz, " + juce::String (result.channels) + (result.channels == 1 ? " channel, " : " channels, ") + juce::String (result.seconds, 3) + " s");
    text << line ("integrated:", value (m.integratedLufs, "LUFS"));
    text << line ("loudness range:", value (m.loudnessRangeLu, "LU"));
    text << line ("max momentary:", value (m.maxMomentaryLufs, "LUFS"));
    text << line ("max short-term:", value (m.maxShortTermLufs, "LUFS"));
    text << line ("max true peak:", value (m.maxTruePeakDbtp, "dBTP"));
    text << line ("max sample peak:", value (m.maxSamplePeakDbfs, "dBFS"));
    text << line ("PLR:", value (m.peakToLoudnessRatioLu, "LU"));
    text << line ("overflows:", juce::String (m.overflows));
    return text;
}
