/*
 * Describes the meter values a validation run can report in one constant table, and builds the
 * flag sets that choose among them. A row holds the texts for a value together with a function
 * that reads it from LevelBallistics, so a reading can be taken through the row alone. The
 * position of a row equals its Value, and the sets returned by none, every, with and defaults are
 * indexed the same way.
 */
#include "plugin/validationio/ReportedValues.h"

#include "plugin/engine/LevelBallistics.h"

#include <iterator>

namespace orvane
{

namespace
{
// Keep the order of the values array in loudnessPart, which picks by index: part 2 is the
// integrated loudness. The labels are padded to 25 characters, like those of the stereo and
// correlation rows.
constexpr ReportedValues::Part loudnessParts[] = {
    {"Loudness momentary:      ", " LUFS", "mom"},
    {"Loudness short-term:     ", " LUFS", "sht"},
    {"Loudness integrated:     ", " LUFS", "int"},
    {"Loudness range:          ", " LU", "lra"},
};

// Has the signature of the channel readers, but its int selects a loudness part instead of a
// channel; an index outside 0 to 3 gives 0.0f.
float loudnessPart (const LevelBallistics& levels, int part) noexcept
{
    const auto loudness = levels.getLoudness();
    const float values[] = {loudness.momentaryLufs, loudness.shortTermLufs, loudness.integratedLufs, loudness.loudnessRangeLu};
    return part >= 0 && part < (int)std::size (values) ? values[part] : 0.0f;
}

// The parameter indices are those of OrvaneParameters::Index, which saved settings keep; the
// parameters check that they agree.
constexpr std::array<ReportedValues::Description, ReportedValues::numberOfValues> table{{
    {ReportedValues::averageMeterLevel, true, "average", " average (ch. ", "):    ", " dB", "avg_", "Average meter level", 2,
     "Validate average meter level", 12, true, [] (const LevelBallistics& l, int c) noexcept
     { return l.getAverageMeterLevel (c); }},
    {ReportedValues::peakMeterLevel, true, "peak", " peak (ch. ", "):       ", " dB", "pk_", "Peak meter level", 0,
     "Validate peak meter level", 13, true, [] (const LevelBallistics& l, int c) noexcept
     { return l.getPeakMeterLevel (c); }},
    {ReportedValues::truePeakMeterLevel, true, "true-peak", " true peak (ch. ", "):  ", " dB", "tru_", "True peak meter level", 1,
     "Validate true peak meter level", 15, false, [] (const LevelBallistics& l, int c) noexcept
     { return l.getTruePeakMeterLevel (c); }},
    {ReportedValues::maximumPeakLevel, true, "maximum-peak", " maximum (ch. ", "):    ", " dB", "max_", "Maximum peak level", 3,
     "Validate maximum peak level", 14, false, [] (const LevelBallistics& l, int c) noexcept
     { return l.getMaximumPeakLevel (c); }},
    {ReportedValues::maximumTruePeakLevel, true, "maximum-true-peak", " true max. (ch. ", "):  ", " dB", "mxt_", "Max. true peak level", 4,
     "Validate maximum true peak level", 16, false, [] (const LevelBallistics& l, int c) noexcept
     { return l.getMaximumTruePeakLevel (c); }},
    {ReportedValues::stereoMeterValue, false, "stereo", "Stereo meter value:      ", "", "", "stereo", "Stereo meter value", 5,
     "Validate stereo meter value", 17, false, [] (const LevelBallistics& l, int) noexcept
     { return l.getStereoMeterValue(); }},
    {ReportedValues::phaseCorrelation, false, "correlation", "Phase correlation:       ", "", "", "corr", "Phase correlation", 6,
     "Validate phase correlation", 18, false, [] (const LevelBallistics& l, int) noexcept
     { return l.getPhaseCorrelation(); }},
    {ReportedValues::loudness, false, "loudness", "", "", "", "", "Loudness", 7, "Validate loudness", 25, false, loudnessPart,
     loudnessParts, (int)std::size (loudnessParts), false},
}};

// Evaluated at compile time by the static_assert below, so swapping two rows stops the build
// instead of mixing up flags and readings.
constexpr bool rowsAreInOrder()
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].value != (ReportedValues::Value)i)
            return false;
    return true;
}
static_assert (rowsAreInOrder(), "each row of the table at the place of its value");
} // namespace

const std::array<ReportedValues::Description, ReportedValues::numberOfValues>& ReportedValues::all() noexcept
{
    return table;
}

ReportedValues::Flags ReportedValues::none() noexcept
{
    // Given to ValidationPlayer::setReportOptions, this set turns the reports off.
    return {};
}

ReportedValues::Flags ReportedValues::every() noexcept
{
    Flags flags{};
    // A row whose inEvery is false stays out, so the result need not have all flags set.
    for (const auto& row : table)
        flags[(size_t)row.value] = row.inEvery;
    return flags;
}

ReportedValues::Flags ReportedValues::with (std::initializer_list<Value> values) noexcept
{
    // Flags start false and are only ever set, so order and duplicates do not matter:
    // averageMeterLevel and loudness set flags 0 and 7. A value out of range is dropped, which
    // keeps the index within the set.
    Flags flags{};
    for (const auto value : values)
        if (value >= 0 && value < numberOfValues)
            flags[(size_t)value] = true;
    return flags;
}

ReportedValues::Flags ReportedValues::defaults() noexcept
{
    Flags flags{};
    for (const auto& row : table)
        flags[(size_t)row.value] = row.reportedByDefault;
    return flags;
}
} // namespace orvane
