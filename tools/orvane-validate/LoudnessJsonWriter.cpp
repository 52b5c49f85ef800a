/*
 * Builds the JSON line of a result by hand: each key is joined to a value that is already JSON
 * text, and the fields are joined in the order they were added. number turns an absent or
 * non-finite value into null, quote escapes text, and known puts null in place of a measure when
 * the measurement failed. Fields are added without condition, so every line has the same keys
 * whatever the result.
 */
#include "LoudnessJsonWriter.h"

namespace
{
juce::String number (const std::optional<double>& value, int decimals)
{
    // JSON has no literal for infinity or NaN, so a level of minus infinity becomes null.
    if (!value || !std::isfinite (*value))
        return "null";
    // Rounding comes first so that the test for zero sees what will be printed: -0.004 with two
    // decimals rounds to -0.0, which equals 0.0 and is replaced by it, giving "0.00" and not
    // "-0.00".
    const double scale = std::pow (10.0, decimals);
    const double rounded = std::round (*value * scale) / scale;
    return juce::String (rounded == 0.0 ? 0.0 : rounded, decimals);
}
} // namespace

juce::String LoudnessJsonWriter::quote (const juce::String& text)
{
    juce::String quoted = "\"";
    // The pointer steps through whole characters, not bytes, so one beyond ASCII reaches the
    // default case in one piece and is written unescaped.
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        switch (c)
        {
            case '"':
                quoted << "\\\"";
                break;
            case '\\':
                quoted << "\\\\";
                break;
            case '\n':
                quoted << "\\n";
                break;
            case '\r':
                quoted << "\\r";
                break;
            case '\t':
                quoted << "\\t";
                break;
            default:
                if (c < 0x20)
                    quoted << "\\u" << juce::String::toHexString ((int)c).paddedLeft ('0', 4);
                else
                    quoted += juce::String::charToString (c);
        }
    }
    return quoted + "\"";
}

juce::String LoudnessJsonWriter::format (const LoudnessFileMeasurement::Result& result)
{
    // After a failure the measures and the verdict become null, while file, file_bytes and album
    // keep their values and error carries the text.
    const bool measured = result.errorCode == 0;
    const auto& m = result.measures;
    // The value goes in as it is, so text must have passed through quote first.
    const auto field = [] (const char* key, const juce::String& value)
    { return juce::String ("\"") + key + "\": " + value; };
    const auto known = [measured] (const juce::String& value)
    { return measured ? value : juce::String ("null"); };

    juce::StringArray fields;
    fields.add (field ("file", result.album ? juce::String ("null") : quote (result.file)));
    fields.add (field ("file_bytes", result.album || result.fileBytes.isEmpty() ? juce::String ("null") : quote (result.fileBytes)));
    fields.add (field ("sample_rate", known (result.sampleRate > 0.0 ? juce::String (result.sampleRate, 0) : "null")));
    fields.add (field ("channels", known (result.channels > 0 ? juce::String (result.channels) : "null")));
    fields.add (field ("seconds", known (juce::String (result.seconds, 3))));
    fields.add (field ("integrated_lufs", known (number (m.integratedLufs, 2))));
    fields.add (field ("loudness_range_lu", known (number (m.loudnessRangeLu, 2))));
    fields.add (field ("max_momentary_lufs", known (number (m.maxMomentaryLufs, 2))));
    fields.add (field ("max_short_term_lufs", known (number (m.maxShortTermLufs, 2))));
    fields.add (field ("max_true_peak_dbtp", known (number (m.maxTruePeakDbtp, 2))));
    fields.add (field ("max_sample_peak_dbfs", known (number (m.maxSamplePeakDbfs, 2))));
    fields.add (field ("plr_lu", known (number (m.peakToLoudnessRatioLu, 2))));
    fields.add (field ("overflows", known (juce::String (m.overflows))));
    fields.add (field ("non_finite_samples", known (juce::String (m.nonFiniteSamples))));
    const auto list = [] (const juce::StringArray& items)
    { return "[" + items.joinIntoString (", ") + "]"; };
    // Each channel keeps its place in the list: values of -1.5 and none give [-1.50, null], so a
    // position still tells the channel.
    const auto optionalList = [&] (const std::vector<std::optional<double>>& values)
    {
        // An album of files with different channels has no value per channel.
        if (values.empty())
            return juce::String ("null");
        juce::StringArray items;
        for (const auto& v : values)
            items.add (number (v, 2));
        return list (items);
    };
    fields.add (field ("layout", known (result.layout.isNotEmpty() ? quote (result.layout) : "null")));
    fields.add (field ("album", result.album ? "true" : "false"));
    const auto& d = result.delivery;
    juce::StringArray failed;
    for (const auto& name : d.failed)
        failed.add (quote (name));
    // Null says that no check was made, which a reader can tell apart from a pass with an empty
    // list of failures.
    fields.add (field ("verdict", measured && d.checked ? "{\"pass\": " + juce::String (d.pass ? "true" : "false") + ", \"failed\": " + list (failed) + "}" : juce::String ("null")));
    fields.add (field ("gain_to_target_db", known (number (d.gainToTargetDb, 2))));
    fields.add (field ("max_gain_db", known (number (d.maxGainDb, 2))));
    fields.add (field ("max_true_peak_time_s", known (number (m.maxTruePeakSeconds, 3))));
    // Channel indexes start at 0, so 0 is a real answer and only a negative one means that there
    // is none.
    fields.add (field ("max_true_peak_channel", known (m.maxTruePeakChannel >= 0 ? juce::String (m.maxTruePeakChannel) : "null")));
    fields.add (field ("max_momentary_time_s", known (number (m.maxMomentarySeconds, 3))));
    fields.add (field ("max_short_term_time_s", known (number (m.maxShortTermSeconds, 3))));
    juce::StringArray overflowTimes;
    for (const auto t : m.firstOverflowSeconds)
        overflowTimes.add (number (t, 3));
    fields.add (field ("first_overflow_times_s", known (list (overflowTimes))));
    fields.add (field ("channel_true_peak_dbtp", known (optionalList (m.channelTruePeakDbtp))));
    fields.add (field ("channel_sample_peak_dbfs", known (optionalList (m.channelSamplePeakDbfs))));
    fields.add (field ("error", measured ? juce::String ("null") : quote (result.error)));
    // quote has escaped the line breaks inside names and messages, so the one added here is the
    // only one and the object stays on one line.
    return "{" + fields.joinIntoString (", ") + "}\n";
}
