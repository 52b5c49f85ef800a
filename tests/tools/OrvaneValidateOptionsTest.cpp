/*
 * Spawns the built orvane-validate binary and judges it by its exit code, its captured streams and
 * the files it leaves. One test cuts the option section out of the --help output and looks for it
 * verbatim in README.md. The other sends a table of command lines through split and runTool in the
 * folder of a generated WAV, so that bare names such as a.wav resolve there.
 */
#include <gtest/gtest.h>

#include "SpawnedTool.h"
#include "support/GeneratedAudioFile.h"

#include <string>
#include <vector>

// orvane-validate's option table as a user meets it: the help text and the README's list agree,
// and an option the run's mode does not use is refused.
namespace
{
/** Runs the tool in folder with the arguments as they are (no shell), streams captured. */
SpawnedTool runTool (const std::vector<std::string>& arguments, const juce::File& folder)
{
    return SpawnedTool::run (ORVANE_VALIDATE_PATH, arguments, folder);
}

std::vector<std::string> split (const juce::String& arguments)
{
    std::vector<std::string> words;
    // No quote characters are given, so each space separates: an argument cannot contain one, and
    // two in a row would yield an empty argument.
    for (const auto& word : juce::StringArray::fromTokens (arguments, " ", ""))
        words.push_back (word.toStdString());
    return words;
}
} // namespace

TEST (OrvaneValidateOptions, TheReadmeListsTheOptionsAsTheHelpPrintsThem)
{
    const auto run = runTool ({"--help"}, juce::File::getCurrentWorkingDirectory());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The cut keeps its heading and stops before "Files:"; trim drops the newline that anchored
    // the heading to a line start.
    const auto options = run.out.fromFirstOccurrenceOf ("\nThe validation report (", true, false).upToFirstOccurrenceOf ("\nFiles:", false, false).trim();
    // If the heading were missing the cut would be empty, and the README search could then match a
    // mere blank line before a fence.
    ASSERT_TRUE (options.contains ("--mode") && options.contains ("--plot-size")) << run.out;

    const auto readme = juce::File (ORVANE_SOURCE_DIR).getChildFile ("README.md").loadFileAsString();
    // The closing fence is part of the search, so an extra option at the end of the README's list
    // fails too.
    EXPECT_TRUE (readme.contains ("\n" + options + "\n```")) << "the README's orvane-validate option list should read:\n"
                                                             << options;
}

TEST (OrvaneValidateOptions, AnOptionTheModeDoesNotUseIsRefusedNamingBoth)
{
    GeneratedAudioFile first (48000.0, 1, 4800, GeneratedAudioFile::constant ({0.25f}), false, "a.wav");
    const auto work = first.getFolder();
    first.getFile().copyFileTo (work.getChildFile ("b.wav"));

    struct Case
    {
        const char* arguments;
        const char* message;
    };
    // The mode may follow from the inputs: without --summary or --json, a.wav alone expects the
    // validation report, while a.wav b.wav expects the loudness summary.
    const Case cases[] = {
        {"--summary --snapshot x.png a.wav", "--snapshot is not used by the loudness summary"},
        {"--summary --csv a.wav", "--csv is not used by the loudness summary"},
        {"--json --channel 1 a.wav", "--channel is not used by the loudness JSON lines"},
        {"--block 256 a.wav b.wav", "--block is not used by the loudness summary"},
        {"--json --values peak a.wav", "--values is not used by the loudness JSON lines"},
        {"--summary --all-values a.wav", "--all-values is not used by the loudness summary"},
        {"--summary --mode K-14 a.wav", "--mode is not used by the loudness summary"},
        {"--summary --expand a.wav", "--expand is not used by the loudness summary without --snapshot"},
        {"--skin Default a.wav", "--skin is not used by the validation report without --snapshot"},
        {"--jobs 2 a.wav", "--jobs is not used by the validation report"},
        {"--plot-size 800x600 a.wav", "--plot-size is not used by the validation report without --plot"},
        {"--preset ebu-r128 a.wav", "--preset is not used by the validation report"},
        {"--summary --plot-size 800x600 a.wav b.wav", "--plot-size is not used by the loudness summary without --plot"},
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (split (c.arguments), work);
        EXPECT_EQ (run.exitCode, 2) << c.arguments << "\n"
                                    << run.err;
        EXPECT_TRUE (run.err.contains (juce::String ("orvane-validate: error: ") + c.message)) << c.arguments << "\n"
                                                                                               << run.err;
        EXPECT_TRUE (run.out.isEmpty()) << c.arguments << "\n"
                                        << run.out;
        // The first row names x.png, so its refusal must come before any snapshot is written.
        EXPECT_FALSE (work.getChildFile ("x.png").exists()) << c.arguments;
    }

    // The same options where the mode uses them are taken.
    ASSERT_TRUE (work.getChildFile ("plots").createDirectory());
    // Two inputs make --plot name a folder, which receives a.png for a.wav.
    const auto plotted = runTool (split ("--summary --plot plots --mode K-14 --plot-size 800x600 --target -16 a.wav b.wav"), work);
    EXPECT_EQ (plotted.exitCode, 0) << plotted.err;
    EXPECT_TRUE (work.getChildFile ("plots/a.png").existsAsFile());
}
