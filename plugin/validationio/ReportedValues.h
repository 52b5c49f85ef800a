#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

namespace orvane
{

class LevelBallistics;

/** The values a validation run can report, described once: their order in the report and in the
    CSV, their report labels and CSV columns, the words orvane-validate's --values takes, the
    validation dialog's labels and rows, and the parameters that store the choices. A value is added
    by adding one row to the table (and its parameter's index to OrvaneParameters::Index).

    Threads: any (the table is constant; the readings are read on the audio thread). */
class ReportedValues
{
public:
    /** The values, in the order of the report and of the table. */
    enum Value
    {
        averageMeterLevel,
        peakMeterLevel,
        truePeakMeterLevel,
        maximumPeakLevel,
        maximumTruePeakLevel,
        stereoMeterValue,
        phaseCorrelation,
        /** Momentary, short-term and integrated loudness (LUFS) and loudness range (LU). */
        loudness,
        numberOfValues
    };

    /** Which values a run reports, indexed by Value. */
    using Flags = std::array<bool, numberOfValues>;

    /** One of the readings of a value that has several for all channels: its readable label, its
        unit and its CSV column. */
    struct Part
    {
        const char* readableLabel;
        const char* unit;
        const char* csvColumn;
    };

    struct Description
    {
        Value value;
        /** One reading per channel (a level in dB, reported with the K-System number added), or one
            for all channels. */
        bool perChannel;
        /** The word of orvane-validate's --values. */
        const char* optionWord;
        /** Per channel: the label between the mode's name and the channel number, and what follows
            the number (the columns of the readable report line up). Else the whole label. */
        const char* readableLabel;
        const char* readableLabelEnd;
        /** The unit after a reading in the readable report. */
        const char* unit;
        /** The CSV column, followed by the channel number when per channel. */
        const char* csvColumn;
        /** The check box of the validation dialog, and its row there (from the top). */
        const char* checkBoxLabel;
        int dialogRow;
        /** The parameter that stores the choice: its name, its index and its default. */
        const char* parameterName;
        int parameterIndex;
        bool reportedByDefault;
        /** The reading of a channel (or of a part; ignored for a single reading) from the published
            readings. */
        float (*reading) (const LevelBallistics& levels, int channel) noexcept;
        /** For a value of several readings for all channels, their parts (then the labels, unit and
            column above are not used). Such readings are windows or integrals already: they are
            reported without a moving average. */
        const Part* parts = nullptr;
        int numberOfParts = 0;
        /** Whether every() includes the value (--all-values); a value added after reports were
            compared byte for byte is reported only when chosen by name. */
        bool inEvery = true;

        /** The readings the value has: one per channel, one per part, or one. */
        int numberOfReadings (int channels) const noexcept { return perChannel ? channels : parts != nullptr ? numberOfParts
                                                                                                             : 1; }
    };

    /** The table, in the order of Value. */
    static const std::array<Description, numberOfValues>& all() noexcept;
    static const Description& get (Value value) noexcept { return all()[(std::size_t)value]; }

    /** No value, every value (of those in every(): not the loudness), the given values, the
        parameters' defaults. */
    static Flags none() noexcept;
    static Flags every() noexcept;
    static Flags with (std::initializer_list<Value> values) noexcept;
    static Flags defaults() noexcept;
};
} // namespace orvane
