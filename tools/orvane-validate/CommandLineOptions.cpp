/*
 * Turns the program's arguments into a CommandLineOptions and writes the help from the same data.
 * One table describes the options: parse() looks up each argument there, lets the row's apply
 * function check and store the value, and afterwards compares the row's mode bits with the modes
 * the whole command line adds up to. The getters for limits, plot target and modes derive their
 * answers from the stored fields on demand, so they are meaningful only after parsing has
 * succeeded. Apply functions report a problem by returning false with a message, and parsing stops
 * at the first one.
 */
#include "CommandLineOptions.h"

#include "LoudnessInputList.h"

namespace
{
using Options = CommandLineOptions;

using orvane::ReportedValues;

/** The words of --values, in the order of the report, separated by separator. */
juce::String valueWords (const char* separator)
{
    juce::StringArray words;
    for (const auto& value : ReportedValues::all())
        words.add (value.optionWord);
    return words.joinIntoString (separator);
}

// Accepts plain digits only, so signs, blanks and decimal points are refused. The digit limit
// keeps the text within what getIntValue() can hold, so callers can test the range afterwards
// without an overflow.
bool isNumber (const juce::String& text, int maximumDigits)
{
    return text.isNotEmpty() && text.length() <= maximumDigits && text.containsOnly ("0123456789");
}

bool applyMode (Options& options, const juce::String& value, juce::String& error)
{
    const std::pair<const char*, float> modes[] = {{"K-20", 1.0f}, {"K-14", 2.0f / 3.0f}, {"K-12", 1.0f / 3.0f}, {"Normal", 0.0f}};
    for (const auto& [name, normalised] : modes)
        if (value.equalsIgnoreCase (name) || (value.equalsIgnoreCase ("NORM") && normalised == 0.0f))
        {
            options.mode = name;
            options.modeNormalised = normalised;
            return true;
        }
    error = "unknown mode \"" + value + "\" (known: K-20, K-14, K-12, Normal)";
    return false;
}

bool applyAverage (Options& options, const juce::String& value, juce::String& error)
{
    if (!value.equalsIgnoreCase ("ITU") && !value.equalsIgnoreCase ("RMS"))
    {
        error = "unknown averaging algorithm \"" + value + "\" (known: ITU, RMS)";
        return false;
    }
    options.averageNormalised = value.equalsIgnoreCase ("ITU") ? 1.0f : 0.0f;
    options.average = value.toUpperCase();
    return true;
}

// Converts the one-based number to a zero-based index, with -1 standing for all channels: "3" is
// stored as 2. The one-digit limit refuses "03" and "12".
bool applyChannel (Options& options, const juce::String& value, juce::String& error)
{
    if (value.equalsIgnoreCase ("all"))
        options.channel = -1;
    else if (isNumber (value, 1) && value.getIntValue() >= 1 && value.getIntValue() <= 6)
        options.channel = value.getIntValue() - 1;
    else
    {
        error = "--channel takes all or a channel number from 1 to 6, not \"" + value + "\"";
        return false;
    }
    return true;
}

bool applyValues (Options& options, const juce::String& list, juce::String& error)
{
    // Clears the defaults and whatever an earlier option chose, so the last --values or
    // --all-values on the command line wins. An empty list or "none" stops here with nothing
    // selected.
    options.values.fill (false);
    if (list.trim().equalsIgnoreCase ("none") || list.trim().isEmpty())
        return true;

    // Empty entries survive the split, so "a,,b" looks up an empty name as well and does not skip
    // it.
    for (auto name : juce::StringArray::fromTokens (list, ",", {}))
    {
        name = name.trim();
        bool known = false;
        // The array is indexed by the enumerator, not by the position in the report, so reordering
        // the report leaves the selection intact.
        for (const auto& value : ReportedValues::all())
            if (name.equalsIgnoreCase (value.optionWord))
                options.values[(size_t)value.value] = known = true;

        if (!known)
        {
            error = "unknown value \"" + name + "\" in --values (known: " + valueWords (", ") + ")";
            return false;
        }
    }
    return true;
}

bool applyBlock (Options& options, const juce::String& value, juce::String& error)
{
    // Six digits allow at most 999999, which fits an int, before the range test narrows it to
    // 65536.
    if (!isNumber (value, 6) || value.getIntValue() < 1 || value.getIntValue() > 65536)
    {
        error = "--block takes a number of samples from 1 to 65536, not \"" + value + "\"";
        return false;
    }
    options.blockSize = value.getIntValue();
    return true;
}

// Takes 0 to 9999. Whether the file has such a stream is not checked here.
bool applyStream (Options& options, const juce::String& value, juce::String& error)
{
    if (!isNumber (value, 4))
    {
        error = "--stream takes the number of an audio stream, counted from 0, not \"" + value + "\"";
        return false;
    }
    options.audioStream = value.getIntValue();
    return true;
}

bool applyPlotSize (Options& options, const juce::String& value, juce::String& error)
{
    // WIDTHxHEIGHT, with an x or a multiplication sign between.
    const auto sizeText = value.replace (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")), "x");
    // "1600x900" gives 1600 and 900; without an x the height reads as 0. The fields are written
    // before the test, so after a refusal they hold the rejected numbers and must not be used.
    options.plotWidth = sizeText.upToFirstOccurrenceOf ("x", false, false).getIntValue();
    options.plotHeight = sizeText.fromFirstOccurrenceOf ("x", false, false).getIntValue();
    if (!sizeText.containsOnly ("0123456789x") || options.plotWidth < LoudnessPlot::minimumWidth || options.plotHeight < LoudnessPlot::minimumHeight || options.plotWidth > 8192 || options.plotHeight > 8192)
    {
        error = "--plot-size " + value + ": WIDTHxHEIGHT, from " + juce::String (LoudnessPlot::minimumWidth) + "x" + juce::String (LoudnessPlot::minimumHeight) + " to 8192x8192";
        return false;
    }
    return true;
}

bool applyTarget (Options& options, const juce::String& value, juce::String& error)
{
    options.targetLufs = value.getDoubleValue();
    // The character test is needed besides the range: getDoubleValue() reads a word as 0, which
    // lies within -60..0 and would pass as a target. It also refuses exponents such as "1e1".
    if (!value.trim().containsOnly ("-+.0123456789") || value.trim().isEmpty() || options.targetLufs < -60.0 || options.targetLufs > 0.0)
    {
        error = "--target " + value + ": a loudness in LUFS from -60 to 0";
        return false;
    }
    // targetLufs holds a usable default even when nothing was given, so this flag is what tells an
    // explicit target from the default.
    options.targetGiven = true;
    return true;
}

// Keeps just the name; the limits are looked up again when needed. getDeliveryLimits()
// dereferences that lookup without a test and relies on this check having refused unknown names.
bool applyPreset (Options& options, const juce::String& value, juce::String& error)
{
    if (!LoudnessDeliveryCheck::preset (value))
    {
        error = "--preset " + value + ": not a preset (" + LoudnessDeliveryCheck::presetNames() + ")";
        return false;
    }
    options.preset = value;
    return true;
}

/** A decibel figure of an option within its range, into the option's field. */
bool applyDecibels (std::optional<double>& field, const char* option, const char* what, double lowest, double highest, const juce::String& value, juce::String& error)
{
    const auto text = value.trim();
    const double number = text.getDoubleValue();
    // As for the target, words must be caught by their characters, because they read as 0 and 0 is
    // within the range of each option that calls this.
    if (text.isEmpty() || !text.containsOnly ("-+.0123456789") || number < lowest || number > highest)
    {
        error = juce::String (option) + " " + value + ": " + what + " from " + juce::String (lowest, 0) + " to " + juce::String (highest, 0);
        return false;
    }
    // Written only after the checks, so a field that holds a value means the option was given and
    // valid.
    field = number;
    return true;
}

bool applyTolerance (Options& options, const juce::String& value, juce::String& error)
{
    return applyDecibels (options.toleranceLu, "--tolerance", "a tolerance in LU", 0.0, 20.0, value, error);
}

// The range reaches above 0 because a true peak, unlike a sample peak in fixed-point audio, can
// exceed full scale.
bool applyMaxTruePeak (Options& options, const juce::String& value, juce::String& error)
{
    return applyDecibels (options.maxTruePeakDbtp, "--max-true-peak", "a level in dBTP", -60.0, 6.0, value, error);
}

bool applyMaxShortTerm (Options& options, const juce::String& value, juce::String& error)
{
    return applyDecibels (options.maxShortTermLufs, "--max-short-term", "a loudness in LUFS", -60.0, 0.0, value, error);
}

bool applyJobs (Options& options, const juce::String& value, juce::String& error)
{
    // Allows 1 to 9999; 0 is refused and does not mean "choose automatically".
    if (!isNumber (value, 4) || value.getIntValue() < 1)
    {
        error = "--jobs takes a number of files from 1 up, not \"" + value + "\"";
        return false;
    }
    options.jobs = value.getIntValue();
    return true;
}

/** An option that takes a name which must not be empty; refused says what it needs. */
bool applyName (juce::String& name, const juce::String& value, const char* refused, juce::String& error)
{
    // An empty name has to be an error because getModes() takes an empty plot, snapshot or
    // filesFrom as "not given"; the option would otherwise be dropped without a word. Blanks are
    // not trimmed, so a name of spaces passes.
    if (value.isEmpty())
    {
        error = refused;
        return false;
    }
    name = value;
    return true;
}

bool applyFilesFrom (Options& options, const juce::String& value, juce::String& error)
{
    return applyName (options.filesFrom, value, "--files-from needs a FILE (or - for standard input), not an empty name", error);
}

bool applySnapshot (Options& options, const juce::String& value, juce::String& error)
{
    return applyName (options.snapshot, value, "--snapshot needs a file name (FILE.png), not an empty one", error);
}

bool applySkin (Options& options, const juce::String& value, juce::String& error)
{
    return applyName (options.skin, value, "--skin needs the name of a skin, not an empty one", error);
}

bool applyPlot (Options& options, const juce::String& value, juce::String& error)
{
    return applyName (options.plot, value, "--plot needs a path", error);
}

// The member pointer is a template argument, so each switch gets a function of its own with the
// signature the table needs. It can only turn a switch on; repeating the option changes nothing.
template <bool Options::*member>
bool applySwitch (Options& options, const juce::String&, juce::String&)
{
    options.*member = true;
    return true;
}

bool applyAllValues (Options& options, const juce::String&, juce::String&)
{
    // Every meter reading; "loudness" only when named, so that these reports stay as they were.
    options.values = ReportedValues::every();
    return true;
}

// Bits that the table combines with |. In the member functions below, the fields plot and snapshot
// hide the constants of the same name, so code there has to use plotMode and snapshotMode.
constexpr int report = Options::reportMode, loudness = Options::loudnessMode, plot = Options::plotMode, snapshot = Options::snapshotMode;
using Section = Options::Section;

// Each row holds the name, the word for its value (nullptr when it takes none), the help, the
// modes that use it, the help section and the apply function. An option is refused when its modes
// share no bit with the run's, so a new one needs the right mask as well as a function. Rows
// appear in the help in this order within their section, a line break in the help text starts a
// new help line, and a null function marks the row that ends the options.
const std::vector<Options::Description> table = {
    {"--mode", "K-20|K-14|K-12|Normal", "metering mode (default K-20); levels are reported as\ndBFS + 20, 14, 12 or 0; also the plot's K scale", report | plot, Section::report, applyMode},
    {"--average", "ITU|RMS", "averaging algorithm (default ITU): ITU-R BS.1770-1\nloudness over all channels, or plain RMS per channel", report | plot, Section::report, applyAverage},
    {"--channel", "all|1..6", "channel to report, one-based (default all)", report, Section::report, applyChannel},
    {"--values", "LIST", "comma-separated, any of: {values}\n(default {defaults}); \"none\": only the start and\nstop lines", report, Section::report, applyValues},
    {"--all-values", nullptr, "report all of them but loudness", report, Section::report, applyAllValues},
    {"--csv", nullptr, "tab-separated values (the CSV form) instead of the\nreadable report: standard output then holds only the\nheader and one line per host block", report, Section::report, applySwitch<&Options::csv>},
    {"--block", "N", "host block size in samples, 1 to 65536 (default 512)", report, Section::report, applyBlock},
    {"--snapshot", "FILE.png", "also render the plug-in window as it looks at the end\nof the file (before the run-out) into a PNG, headless;\nits folder must exist and be writable", report, Section::snapshot, applySnapshot},
    {"--expand", nullptr, "switch \"Expand meter\" on", snapshot, Section::snapshot, applySwitch<&Options::expand>},
    {"--peaks", nullptr, "switch \"Show peaks\" on", snapshot, Section::snapshot, applySwitch<&Options::peaks>},
    {"--discrete", nullptr, "switch \"Discrete meter\" on", snapshot, Section::snapshot, applySwitch<&Options::discrete>},
    {"--hold", nullptr, "switch \"Peak hold\" on", snapshot, Section::snapshot, applySwitch<&Options::hold>},
    {"--dim", nullptr, "switch \"Dim output\" on", snapshot, Section::snapshot, applySwitch<&Options::dim>},
    {"--mute", nullptr, "switch \"Mute output\" on", snapshot, Section::snapshot, applySwitch<&Options::mute>},
    {"--loudness", nullptr, "show the loudness strip below the meter", snapshot, Section::snapshot, applySwitch<&Options::loudnessStrip>},
    {"--skin", "NAME", "the skin of the snapshot: one of the NAME.skin files in\norvane/skins/ beside the program (default: the default skin)", snapshot, Section::snapshot, applySkin},
    {"--summary", nullptr, "a readable block of loudness measures per file (the\ndefault with several FILEs)", loudness, Section::loudness, applySwitch<&Options::summary>},
    {"--json", nullptr, "one JSON object per file and line (JSON Lines)", loudness, Section::loudness, applySwitch<&Options::json>},
    {"--jobs", "N", "threads metering the files: several files at once, or one\nfile in pieces (default: the cores it may use)", loudness, Section::loudness, applyJobs},
    {"--files-from", "FILE|-", "also measure the files (and folders) named in FILE, one\npath a line; - reads the list from standard input", loudness, Section::loudness, applyFilesFrom},
    {"--stream", "N", "the file's N-th audio stream, counted from 0 (default 0)", loudness | plot, Section::loudness, applyStream},
    {"--plot", "FILE.png|FOLDER/", "also draw each file's loudness over time into a PNG:\none input to FILE.png, several to FOLDER/<input name>.png", report | loudness, Section::plot, applyPlot},
    {"--plot-size", "WxH", "the plot's size in pixels (default 1600x900)", plot, Section::plot, applyPlotSize},
    {"--target", "LUFS", "the target of the delivery check and the plot's line\n(default -23, or the preset's)", loudness | plot, Section::loudness, applyTarget},
    {"--preset", "NAME", "a delivery check: ebu-r128 (-23 LUFS +-0.5 LU, true peak\nat most -1 dBTP), ebu-r128-s1 (as ebu-r128, short-term\nat most -18 LUFS), atsc-a85 (-24 LKFS +-2 LU, true peak\nat most -2 dBTP): a verdict per file, the gain to target\nand the largest gain the true-peak limit allows", loudness | plot, Section::loudness, applyPreset},
    {"--tolerance", "LU", "how far from the target the integrated loudness may be\n(default 0.5, or the preset's)", loudness, Section::loudness, applyTolerance},
    {"--max-true-peak", "DBTP", "the highest true peak a delivery may have", loudness, Section::loudness, applyMaxTruePeak},
    {"--max-short-term", "LUFS", "the highest short-term loudness a delivery may have", loudness, Section::loudness, applyMaxShortTerm},
    {"--album", nullptr, "after the files, one record of all of them together: the\nintegrated loudness gated over all their blocks, the range\nover all, the largest peaks (and its verdict with a check)", loudness, Section::loudness, applySwitch<&Options::album>},
    {"--fail-on-violation", nullptr, "exit with 10 when a verdict fails (and no file failed)", loudness, Section::loudness, applySwitch<&Options::failOnViolation>},
    {"--help", nullptr, "the full help text (also -h)", Options::everyMode, Section::general, applySwitch<&Options::help>},
    {"--version", nullptr, "the program's version", Options::everyMode, Section::general, applySwitch<&Options::version>},
    {"--", nullptr, "ends the options: what follows is FILE, even if it\nstarts with \"-\"", Options::everyMode, Section::general, nullptr},
};

// Names must match exactly, including case, and a joined form such as "--skin=NAME" is not found.
// "-h" leads to the row of "--help", so messages and help know one name. The pointer stays valid
// because the table never changes.
const Options::Description* find (const juce::String& name)
{
    for (const auto& row : table)
        if (name == row.name || (name == "-h" && juce::String (row.name) == "--help"))
            return &row;
    return nullptr;
}

/** The run's main mode in words, as messages name it. */
juce::String nameOfMode (const Options& options)
{
    // Distinguishes only report and loudness; a plot or snapshot is an addition to one of them.
    // With both --json and --summary given, the JSON wording is used.
    if ((options.getModes() & Options::loudnessMode) == 0)
        return "the validation report";
    return options.json ? "the loudness JSON lines" : "the loudness summary";
}

juce::String defaultValueWords()
{
    juce::StringArray words;
    for (const auto& value : ReportedValues::all())
        if (value.reportedByDefault)
            words.add (value.optionWord);
    return words.joinIntoString (",");
}

/** The lines of an option's help, with {defaults} and {values} replaced by the words of the
    reported values (those wrapped at the help's width). */
juce::StringArray helpLines (const Options::Description& row, int helpColumn)
{
    constexpr int helpWidth = 88;
    juce::StringArray lines;
    // {defaults} is filled in before the split and is not wrapped, whereas {values} is wrapped
    // word by word below.
    for (const auto& line : juce::StringArray::fromLines (juce::String (row.help).replace ("{defaults}", defaultValueWords())))
    {
        if (!line.contains ("{values}"))
        {
            lines.add (line);
            continue;
        }
        // Wrapping starts behind the words that precede the placeholder, so they count towards the
        // width of the first line.
        auto text = line.upToFirstOccurrenceOf ("{values}", false, false);
        const auto words = juce::StringArray::fromTokens (valueWords (","), ",", "");
        for (int i = 0; i < words.size(); ++i)
        {
            // The comma belongs to the word before it, so a wrapped line never starts with one.
            const auto word = words[i] + (i + 1 < words.size() ? "," : "");
            // With the help at column 33, a line has room for 55 characters: 50 already there plus
            // a word of 5 fits exactly, a word of 6 moves to the next line. The test for empty
            // text keeps an overlong word from producing a blank line before it.
            if (helpColumn + text.length() + word.length() > helpWidth && text.isNotEmpty())
            {
                lines.add (text);
                text.clear();
            }
            text << word;
        }
        // The rest of the help line joins the last words without a width check, so it should stay
        // short.
        lines.add (text + line.fromFirstOccurrenceOf ("{values}", false, false));
    }
    return lines;
}

/** An argument as the message shows it: its text, or its bytes escaped when it is not UTF-8. */
juce::String shown (const ArgumentBytes& argument)
{
    return argument.isUtf8() ? argument.toDisplayString() : argument.toEscapedBytes();
}
} // namespace

const std::vector<CommandLineOptions::Description>& CommandLineOptions::getTable()
{
    return table;
}

// Starts from the preset, or from no limits at all, and lets each option given replace its own
// limit. With --preset atsc-a85 --target -23, the target becomes -23 while the preset's tolerance
// of 2 LU and its true-peak limit stay.
LoudnessDeliveryCheck::Limits CommandLineOptions::getDeliveryLimits() const
{
    auto limits = preset.isNotEmpty() ? *LoudnessDeliveryCheck::preset (preset) : LoudnessDeliveryCheck::Limits();
    if (targetGiven)
        limits.targetLufs = targetLufs;
    // An explicit tolerance wins, then the preset's. The 0.5 LU fallback applies only when there
    // is a target to be near: --target -20 alone gets it, --max-true-peak alone does not.
    if (toleranceLu)
        limits.toleranceLu = toleranceLu;
    else if (limits.targetLufs && !limits.toleranceLu)
        limits.toleranceLu = 0.5;
    if (maxTruePeakDbtp)
        limits.maxTruePeakDbtp = maxTruePeakDbtp;
    if (maxShortTermLufs)
        limits.maxShortTermLufs = maxShortTermLufs;
    return limits;
}

double CommandLineOptions::getPlotTargetLufs() const
{
    // Prefers the explicit target, then the preset's, then the field's default, so the plot has a
    // line even when no delivery check was asked for.
    return targetGiven ? targetLufs : getDeliveryLimits().targetLufs.value_or (targetLufs);
}

int CommandLineOptions::getModes() const
{
    // A folder or a list of files is measured for loudness, as several files are.
    const bool folderGiven = files.size() == 1 && files[0].isUtf8() && LoudnessInputList::isFolder (files[0].toDisplayString());
    // Report and loudness exclude each other: one plain file or none gives the report, two files
    // give loudness. Since the answer depends on the files as well as the switches, it is settled
    // only when the whole command line has been read.
    int modes = (summary || json || files.size() > 1 || filesFrom.isNotEmpty() || folderGiven) ? loudnessMode : reportMode;
    // Plot and snapshot are added to the main mode, which makes the options that depend on them
    // acceptable.
    if (plot.isNotEmpty())
        modes |= plotMode;
    if (snapshot.isNotEmpty())
        modes |= snapshotMode;
    return modes;
}

// Fills options on top of what it already holds and appends to its files, so callers should pass a
// fresh object. After false, error holds the message and options may be partly changed.
bool CommandLineOptions::parse (const std::vector<std::string>& arguments, CommandLineOptions& options, juce::String& error)
{
    // Remembers the rows used, because whether an option fits can depend on arguments that come
    // after it.
    std::vector<const Description*> given;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const ArgumentBytes argument (arguments[i]);
        const auto& bytes = argument.getBytes();
        // A lone "-" is a FILE, meaning standard input, and after "--" everything is. The test for
        // empty comes before bytes[0] is looked at.
        if (optionsEnded || bytes == "-" || bytes.empty() || bytes[0] != '-')
        {
            // An empty name would be taken as the current folder.
            if (bytes.empty())
            {
                error = "an empty name is no FILE";
                return false;
            }
            // Kept as bytes, so a file name that is not valid UTF-8 is still accepted.
            options.files.push_back (argument);
            continue;
        }

        // Options and their arguments become text only once they are known to be UTF-8.
        const auto* row = argument.isUtf8() ? find (argument.toDisplayString()) : nullptr;
        if (row == nullptr)
        {
            error = "unknown option " + shown (argument) + " (see --help; put -- before a FILE that starts with a dash)";
            return false;
        }
        // Reached only for "--", since the other rows have a function. It skips the rest of the
        // loop and so never enters the list of given options.
        if (row->apply == nullptr)
        {
            optionsEnded = true;
            continue;
        }

        juce::String value;
        if (row->argument != nullptr)
        {
            if (i + 1 >= arguments.size())
            {
                error = juce::String (row->name) + " needs a value";
                return false;
            }
            // Takes the next argument whatever it looks like, which is what lets "--target -20"
            // work; equally, "--plot --json" makes "--json" the path. Advancing i keeps the value
            // from being read again as an option.
            const ArgumentBytes valueBytes (arguments[++i]);
            if (!valueBytes.isUtf8())
            {
                error = juce::String (row->name) + " " + shown (valueBytes) + ": not UTF-8 text";
                return false;
            }
            value = valueBytes.toDisplayString();
        }
        juce::String problem;
        if (!row->apply (options, value, problem))
        {
            error = problem;
            return false;
        }
        // Recorded once per use; a repeated option simply overwrites its earlier value, except for
        // the switches, which stay on.
        given.push_back (row);
    }

    // Help skips the checks of the combination below, so "--help --expand" is accepted. An unknown
    // option or a bad value still fails, because the loop has already run to its end.
    if (options.help)
        return true;
    // Either switch selects loudness mode even without input, which would leave nothing to
    // measure. A list from --files-from counts as input.
    if ((options.summary || options.json) && options.files.empty() && options.filesFrom.isEmpty())
    {
        error = juce::String (options.json ? "--json" : "--summary") + " needs at least one FILE";
        return false;
    }

    const int modes = options.getModes();
    // One shared bit is enough. --snapshot itself belongs to the report only, so together with
    // --json it is refused here, while --plot goes with both main modes.
    for (const auto* row : given)
        if ((row->modes & modes) == 0)
        {
            error = juce::String (row->name) + " is not used by " + nameOfMode (options);
            // A row with neither main mode depends on --plot or --snapshot, so the message names
            // the one to add: --dim with a single file gives "--dim is not used by the validation
            // report without --snapshot".
            if ((row->modes & (reportMode | loudnessMode)) == 0)
                error << " without " << ((row->modes & plotMode) != 0 ? "--plot" : "--snapshot");
            return false;
        }
    return true;
}

juce::String CommandLineOptions::getOptionHelp()
{
    constexpr int helpColumn = 33;
    // Fixes the order of the sections. A section missing from this list would leave its options
    // out of the help, as rows are printed only under a matching heading.
    const std::pair<Section, const char*> sections[] = {
        {Section::report, "The validation report (one FILE, or none for the reference signal):"},
        {Section::snapshot, "The snapshot of the plug-in window (with the validation report):"},
        {Section::loudness, "Loudness (EBU R 128) instead of the report (several FILEs, --summary or --json):"},
        {Section::plot, "The plot (with the report or the loudness):"},
        {Section::general, "Any mode:"}};

    juce::String text;
    for (const auto& [section, heading] : sections)
    {
        text << (text.isEmpty() ? "" : "\n") << heading << "\n";
        for (const auto& row : table)
        {
            if (row.section != section)
                continue;
            const auto label = "  " + juce::String (row.name) + (row.argument != nullptr ? juce::String (" ") + row.argument : juce::String());
            const auto lines = helpLines (row, helpColumn);
            // A label of up to 31 characters shares the line with its help and keeps at least two
            // blanks before column 33; the --mode label, with 30, gets three. A longer label
            // stands alone and its help starts on the next line.
            if (label.length() < helpColumn - 1)
                text << label.paddedRight (' ', helpColumn) << lines[0] << "\n";
            else
                text << label << "\n"
                     << juce::String::repeatedString (" ", helpColumn) << lines[0] << "\n";
            for (int i = 1; i < lines.size(); ++i)
                text << juce::String::repeatedString (" ", helpColumn) << lines[i] << "\n";
        }
    }
    return text;
}

juce::String CommandLineOptions::getHelpText()
{
    // The option list in the middle comes from the table, but the text around it is fixed: exit
    // statuses, formats and limits named here have to be changed by hand when the behaviour
    // changes.
    return juce::String ("Usage: orvane-validate [options] [FILE]\n"
                         "       orvane-validate --summary|--json [options] FILE...\n"
                         "\n"
                         "Plays FILE through the Orvane meter as a validation run in a host does (the file's own\n"
                         "sample rate and channel layout, 20 seconds of silence after its end) and prints the\n"
                         "validation report on standard output. Everything else goes to standard error.\n"
                         "Without FILE a reference signal is generated and metered: a 1 kHz sine at -20 dBFS,\n"
                         "stereo, 48000 Hz, 10 seconds; in K-20 with ITU averaging its average lines settle at +0.00.\n"
                         "Given several FILEs, a FOLDER, --files-from, --summary or --json, it measures their\n"
                         "loudness instead, reported in the order given; one that fails is reported with its\n"
                         "error and the others are still measured.\n"
                         "An option the run's mode does not use is refused (exit status 2).\n"
                         "\n") +
           getOptionHelp() + "\n"
                             "Files: for the report WAV, AIFF, FLAC or Ogg Vorbis, 44100 to 192000 Hz, 1 or 2 channels\n"
                             "(stereo build) or 5 or 6 channels (surround build, 5.0 or 5.1); for the loudness and the\n"
                             "plot any format FFmpeg decodes (video files' sound too), 8000 to 384000 Hz, 1 to 24\n"
                             "channels; \"-\" reads the audio from standard input.\n"
                             "While a run is longer than a few seconds and standard error is a terminal (with standard\n"
                             "output redirected), a progress line is shown on standard error.\n"
                             "\n"
                             "The FFTW library is loaded from orvane/fftw/ beside this program; without it the run\n"
                             "fails (its average and true-peak readings would be wrong).\n"
                             "\n"
                             "Exit status: 0 done, 1 the run failed (also: standard output or the snapshot could\n"
                             "not be written, FFTW missing), 2 bad options, 3 missing or unreadable file (or not a\n"
                             "regular file), 4 unsupported audio format, 5 unsupported sample rate, 6 unsupported\n"
                             "channel count; with several files, the first failing file's; 10 a verdict failed\n"
                             "(with --fail-on-violation, when no file failed).\n"
                             "\n"
                             "Examples:\n"
                             "  orvane-validate                              meter the generated reference signal\n"
                             "  orvane-validate --all-values mix.wav         all readings of mix.wav\n"
                             "  orvane-validate --mode K-14 --csv mix.flac > mix.tsv\n"
                             "  orvane-validate --json *.wav > loudness.jsonl\n"
                             "  orvane-validate --summary --album --preset ebu-r128 --fail-on-violation delivery/\n";
}
