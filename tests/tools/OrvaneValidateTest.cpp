/*
 * Runs the built orvane-validate program through the shell and checks its exit status, its two
 * output streams and the files it leaves. runTool builds the command line, lets the streams go to
 * files in a fresh temporary folder, and hands their text back as a ToolRun. Small helpers then
 * turn report lines into numbers, which the tests compare with levels and times worked out from
 * the generated input signals. The last test varies the surroundings through ToolSetup, takes a
 * listing of the working folder before the runs and compares it after each one, and starts copies
 * of the tool whose FFTW library is missing or replaced.
 */
#include <gtest/gtest.h>

#include "support/ValidationAudioFileFixtures.h"
#include "support/GeneratedAudioFile.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** One run of orvane-validate: its exit status and what it wrote to each stream. */
struct ToolRun
{
    // Stays at -1 unless the shell ended normally, so it cannot be mistaken for an exit status,
    // which lies between 0 and 255.
    int exitCode = -1;
    // Empty when the redirections did not send the stream to its capture file.
    juce::String out, err;
    // The newlines at the end are trimmed first, because fromLines would turn the last one into an
    // extra empty entry and lines[size - 1] would no longer be the last line written.
    juce::StringArray outLines() const { return juce::StringArray::fromLines (out.trimCharactersAtEnd ("\n")); }
};

/** Where and how a run of the tool is started: the tool itself, its working folder, shell commands run
    before it, and its redirections ({out} and {err} stand for the files that capture its streams). */
struct ToolSetup
{
    juce::File tool{ORVANE_VALIDATE_PATH};
    juce::File folder = juce::File::getCurrentWorkingDirectory();
    // Placed between the cd and the timeout command on one shell line, so it has to end with a
    // separator such as a semicolon.
    juce::String prefix;
    // A value without {err} or {out} leaves that stream out of ToolRun. Standard input comes from
    // /dev/null so that the tool cannot wait for the terminal.
    juce::String redirections = "> {out} 2> {err} < /dev/null";
};

// Changes to the setup's folder, runs its prefix and then the tool under timeout, and waits for
// the end. The shell reports the status of its last command, so the exit code is the tool's own
// unless the time limit or a failed cd comes first.
ToolRun runTool (const juce::String& arguments, const ToolSetup& setup = {})
{
    // The random part of the name keeps test processes that run at the same time from sharing
    // capture files.
    const auto capture = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("orvane-validate-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
    capture.createDirectory();
    const auto outFile = capture.getChildFile ("out.txt"), errFile = capture.getChildFile ("err.txt");
    // A hang ends after a minute as exit status 124 instead of blocking the test run.
    const auto command = "cd " + setup.folder.getFullPathName().quoted() + " && " + setup.prefix + " timeout -k 5 60 " + setup.tool.getFullPathName().quoted() + " " + arguments + " " + setup.redirections.replace ("{out}", outFile.getFullPathName().quoted()).replace ("{err}", errFile.getFullPathName().quoted());

    ToolRun run;
    const int status = std::system (command.toRawUTF8());
    // system() returns a wait status, not an exit code: the code has to be unpacked, and it exists
    // only if the shell exited rather than being ended by a signal.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    // Both files have to be read before the capture folder is deleted below.
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    capture.deleteRecursively();
    return run;
}

/** Every entry below a folder with its kind, size and modification time: equal listings mean nothing
    was created, deleted or changed. */
juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray entries;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles))
    {
        // lstat describes the entry itself: a link is not followed and a FIFO is not opened, which
        // could block.
        struct stat info;
        const auto& file = entry.getFile();
        lstat (file.getFullPathName().toRawUTF8(), &info);
        // The mode holds the kind of entry as well as its permissions, so a folder replaced by a
        // file shows up even under the same name. Times are compared in whole seconds.
        entries.add (file.getRelativePathFrom (folder) + " mode " + juce::String ((int)info.st_mode) + " size " + juce::String ((juce::int64)info.st_size) + " time " + juce::String ((juce::int64)info.st_mtime));
    }
    // The order in which a directory is walked is not fixed. Without sorting, two listings of an
    // unchanged folder could differ.
    entries.sort (false);
    return entries;
}

juce::String quotedPath (const GeneratedAudioFile& file)
{
    return file.getFile().getFullPathName().quoted();
}

/** The value and the moving average of a readable report line, when it has both. */
bool parseReadableLine (const juce::String& line, float& value, float& average)
{
    // Starts after the "):" that closes the channel label, so the channel number is not read as
    // the value. In "NORM peak (ch. 2):       -12.04 dB" the padding is trimmed and the text up to
    // the next space is -12.04. Lines without a moving average return false and leave both results
    // untouched.
    const auto afterLabel = line.fromFirstOccurrenceOf ("):", false, false).trimStart();
    if (!afterLabel.contains ("SMA(50): "))
        return false;
    value = afterLabel.upToFirstOccurrenceOf (" ", false, false).getFloatValue();
    average = afterLabel.fromFirstOccurrenceOf ("SMA(50): ", false, false).getFloatValue();
    return true;
}

/** The timecode of a "[Validation - mm:ss.mmm] " line in seconds. */
double timecodeSeconds (const juce::String& line)
{
    // "00:21.014" gives 0 * 60 + 21.014 seconds. A line without the prefix gives 0, which the
    // settling window of the first test leaves out.
    const auto code = line.fromFirstOccurrenceOf ("[Validation - ", false, false).upToFirstOccurrenceOf ("]", false, false);
    return code.upToFirstOccurrenceOf (":", false, false).getIntValue() * 60.0 + code.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
}
} // namespace

//==============================================================================
TEST (OrvaneValidate, WithoutAFileMetersTheReferenceSignalAndItsAverageSettlesAtZero)
{
    const auto run = runTool ("");
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.contains ("generated reference signal, a 1 kHz sine at -20 dBFS")) << run.err;

    const auto lines = run.outLines();
    ASSERT_GT (lines.size(), 100);
    EXPECT_TRUE (lines[0].startsWith ("[Validation - 00:00.000] Audio file: \""));
    EXPECT_EQ (lines[1], "[Validation - 00:00.000] 2 channel(s), 48000 Hz, 24 bit");
    // 2813 * 512 = 1440256 frames, which at 48000 Hz is 30.005 s: 30 s are 2812.5 blocks, so the
    // last block is played whole.
    EXPECT_EQ (lines[lines.size() - 1], "[Validation - 00:30.005] Stopping validation ..."); // 2813 blocks of 512
    for (const auto& line : lines)
        EXPECT_TRUE (line.startsWith ("[Validation - ")) << line; // standard output holds the player's lines only

    // K-20 with ITU averaging: -20 LUFS + 20 = +0.00 once the smoothing has settled (from 2 s on),
    // and the sine's peak of -20 dBFS reads +0.00 as well.
    int checked = 0;
    for (const auto& line : lines)
    {
        const auto seconds = timecodeSeconds (line);
        float value = 0.0f, average = 0.0f;
        // Parsing comes last in the condition, so value and average are filled before they are
        // compared; headings and lines without an average are skipped.
        if (seconds < 2.0 || seconds > 9.9 || !parseReadableLine (line, value, average))
            continue;
        if (line.contains ("K-20 average (ch. 1):") || line.contains ("K-20 peak (ch. 1):"))
        {
            EXPECT_NEAR (value, 0.0f, 0.1f) << line;
            EXPECT_NEAR (average, 0.0f, 0.1f) << line;
            ++checked;
        }
    }
    // Keeps the loop from passing without having compared anything, for instance after a change of
    // the labels. The window of 7.9 s holds about 740 reports of 512 frames, and two matching
    // lines in each make about 1480.
    EXPECT_GT (checked, 1000);
}

TEST (OrvaneValidate, CsvFormWritesOnlyTheTableToStandardOutput)
{
    // One second with a different level in each channel, so that swapped columns would be noticed.
    GeneratedAudioFile file (44100.0, 2, 44100, GeneratedAudioFile::constant ({0.5f, 0.25f}));
    const auto run = runTool ("--csv --average RMS --all-values --block 1024 " + quotedPath (file));
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto lines = run.outLines();
    // 21 s at 44100 Hz in blocks of 1024: 905 blocks played, 906 reports, and the header.
    ASSERT_EQ (lines.size(), 1 + 906);
    EXPECT_EQ (lines[0], "\"timecode\"\t\"avg_1\"\t\"avg_2\"\t\"pk_1\"\t\"pk_2\"\t\"tru_1\"\t\"tru_2\"\t"
                         "\"max_1\"\t\"max_2\"\t\"mxt_1\"\t\"mxt_2\"\t\"stereo\"\t\"corr\"\t");
    // The reading before the first block is played. -93.02 is the -113.02 dB floor of the Normal
    // scale, seen in the next test, raised by the 20 dB of K-20.
    EXPECT_EQ (lines[1], "\"00:00.000\"\t-93.02\t-93.02\t-93.02\t-93.02\t-93.02\t-93.02\t-93.02\t-93.02\t-93.02\t-93.02\t+0.00\t+1.00\t");
    for (const auto& line : lines)
    {
        EXPECT_TRUE (line.endsWith ("\t")) << line;
        // The closing tab is dropped before splitting, as it would otherwise count as a
        // fourteenth, empty field.
        EXPECT_EQ (juce::StringArray::fromTokens (line.dropLastCharacters (1), "\t", {}).size(), 13) << line;
    }

    // A block of 1024 completes a chunk: from the second report on the peaks of 0.5 and 0.25 read
    // -6.02 and -12.04 dBFS.
    const auto third = juce::StringArray::fromTokens (lines[2], "\t", {});
    // The report after the first block: 1024 / 44100 = 0.0232 s. No quote characters are given to
    // fromTokens, so the quotes stay part of the field.
    EXPECT_EQ (third[0], "\"00:00.023\"");
    // Fields 3 and 4 are the peaks, 7 and 8 the maxima. K-20 puts its zero at -20 dBFS, so -6.02
    // reads +13.98 and -12.04 reads +7.96.
    EXPECT_EQ (third[3], "+13.98");
    EXPECT_EQ (third[4], "+7.96");
    EXPECT_EQ (third[7], "+13.98");
    EXPECT_EQ (third[8], "+7.96");
    EXPECT_EQ (third[12], "+1.00");

    EXPECT_TRUE (run.err.contains ("[Validation - 00:00.000] Starting validation ..."));
    // 905 * 1024 / 44100 = 21.014 s. In the CSV form these messages go to standard error, which
    // leaves the table alone on standard output.
    EXPECT_TRUE (run.err.contains ("[Validation - 00:21.014] Stopping validation ..."));
}

TEST (OrvaneValidate, ChannelModeAndValuesOptions)
{
    GeneratedAudioFile file (48000.0, 2, 4800, GeneratedAudioFile::constant ({0.5f, 0.25f}));
    const auto run = runTool ("--mode Normal --average RMS --channel 2 --values peak,maximum-peak " + quotedPath (file));
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto lines = run.outLines();
    ASSERT_GT (lines.size(), 12);
    EXPECT_EQ (lines[5], "[Validation - 00:00.000] NORM peak (ch. 2):       -113.02 dB");
    EXPECT_EQ (lines[6], "[Validation - 00:00.000] NORM maximum (ch. 2):    -113.02 dB");
    EXPECT_EQ (lines[7], "[Validation - 00:00.000] ");
    EXPECT_EQ (lines[11], "[Validation - 00:00.021] NORM peak (ch. 2):       -12.04 dB"); // the first chunk
    EXPECT_FALSE (run.out.contains ("ch. 1"));
}

TEST (OrvaneValidate, FilesPlayForWhatTheyHoldAndAreFoundByContent)
{
    // A mono 16-bit WAV at 48 kHz whose header claims 2^31 - 1 frames over 2048 frames (4 KB): the run
    // is 2048 frames + 20 s = 962048 frames, exactly 1879 blocks of 512, and the next block ends it.
    // The stereo file named .flac: 4800 frames + 20 s = 964800 frames, ended after 1885 blocks.
    const GeneratedAudioFile named (48000.0, 2, 4800, GeneratedAudioFile::constant ({0.5f}), false, "really-wav.flac");
    const auto folder = named.getFolder();
    // Writes the bytes next to the generated file and returns the path already quoted for the
    // command line.
    const auto writeFixture = [&folder] (const char* name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file.getFullPathName().quoted();
    };
    // Format 1 is PCM. The claimed count comes before the count really written: 2147483647 / 48000
    // = 44739.243 s, the length quoted in the expected warning.
    const auto claims = writeFixture ("claims.wav", ValidationAudioFileFixtures::wav (1, 16, 1, 48000, 2147483647u, 2048, 0.5));
    // Format 3 is IEEE float. Claimed and written frames agree here, so the 64-bit samples are
    // what the refusal is about.
    const auto doubles = writeFixture ("double.wav", ValidationAudioFileFixtures::wav (3, 64, 2, 48000, 4800, 4800, 0.5));

    struct Case
    {
        juce::String arguments;
        int exitCode;
        const char* message; // in standard output for a run, in standard error for a refusal
        // A null pointer marks a refusal: the message is then looked up in standard error and no
        // last line is compared.
        const char* lastLine;
    };
    const Case cases[] = {
        {claims, 0, "WARNING: the WAV header claims 2147483647 frames (44739.243 s) but the file holds 2048", "[Validation - 00:20.043] Stopping validation ..."},
        {quotedPath (named), 0, "NOTE: the file holds WAV audio, not what its name \"really-wav.flac\" says", "[Validation - 00:20.107] Stopping validation ..."},
        {doubles, 4, "double.wav: unsupported sample format: 64-bit float", nullptr},
    };
    for (const auto& c : cases)
    {
        const auto run = runTool ("--values peak " + c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.arguments << "\n"
                                             << run.err;
        EXPECT_TRUE ((c.lastLine != nullptr ? run.out : run.err).contains (c.message)) << c.arguments << "\n"
                                                                                       << run.err;
        if (c.lastLine != nullptr)
            EXPECT_EQ (run.outLines()[run.outLines().size() - 1], c.lastLine) << c.arguments;
    }
}

TEST (OrvaneValidate, SixChannelFilesUseTheSurroundBuild)
{
    GeneratedAudioFile file (48000.0, 6, 4800, GeneratedAudioFile::constant ({0.5f}));
    const auto run = runTool ("--values stereo,correlation --csv " + quotedPath (file));
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.contains ("Orvane (Surround)")) << run.err;
    const auto lines = run.outLines();
    EXPECT_EQ (lines[0], "\"timecode\"\t\"stereo\"\t\"corr\"\t");
    // The timecode is cut off, so the check does not depend on how long the run lasts.
    EXPECT_EQ (lines[lines.size() - 1].fromFirstOccurrenceOf ("\t", false, false), "+0.00\t+1.00\t");
}

TEST (OrvaneValidate, HelpExplainsEveryOption)
{
    const auto run = runTool ("--help");
    EXPECT_EQ (run.exitCode, 0);
    // The spaces around "  --  " matter: a bare "--" would be found in any option name, whereas
    // this finds the separate entry for the end of the options.
    for (const auto* option : {"--mode", "--average", "--channel", "--values", "\"none\"", "--all-values", "--csv", "--block", "--snapshot",
                               "--expand", "--peaks", "--discrete", "--hold", "--dim", "--mute", "--skin", "--help", "  --  ", "--summary", "--json", "--jobs", "Examples:"})
        EXPECT_TRUE (run.out.contains (option)) << option;
    EXPECT_FALSE (run.err.contains ("orvane-validate")) << run.err; // (debug builds of the framework print its version)
}

TEST (OrvaneValidate, ErrorsExitNonZeroWithAClearMessage)
{
    GeneratedAudioFile stereo (48000.0, 2, 480, GeneratedAudioFile::constant ({0.5f}));
    // This file and the next differ from the accepted one in a single property each, the sample
    // rate or the channel count, so that each reaches its own exit code.
    GeneratedAudioFile slow (32000.0, 2, 480, GeneratedAudioFile::constant ({0.5f}));
    GeneratedAudioFile threeChannels (48000.0, 3, 480, GeneratedAudioFile::constant ({0.5f}));
    const auto notAudio = stereo.getFolder().getChildFile ("notes.wav");
    notAudio.replaceWithText ("not a sound");
    // A folder is walked for audio files (the loudness mode); one without any is refused.
    const auto emptyFolder = stereo.getFolder().getChildFile ("empty");
    emptyFolder.createDirectory();

    struct Case
    {
        juce::String arguments;
        int exitCode;
        const char* message;
    };
    // The exit codes tell the kinds of refusal apart: 2 for a bad command line or an option that
    // does not fit the file, 3 for a file that cannot be opened, 4 for its format, 5 for its
    // sample rate and 6 for its channel count.
    const Case cases[] = {
        {stereo.getFolder().getChildFile ("missing.wav").getFullPathName().quoted(), 3, "no such file"},
        {emptyFolder.getFullPathName().quoted(), 2, "no audio files to measure"},
        {notAudio.getFullPathName().quoted(), 4, "not an audio file of a supported format"},
        {quotedPath (slow), 5, "sample rate of 32000 Hz not supported"},
        {quotedPath (threeChannels), 6, "3 channels not supported"},
        {"--mode K-10 " + quotedPath (stereo), 2, "unknown mode \"K-10\""},
        {"--average LUFS " + quotedPath (stereo), 2, "unknown averaging algorithm"},
        {"--channel 7 " + quotedPath (stereo), 2, "--channel takes all or a channel number from 1 to 6"},
        {"--channel 3 " + quotedPath (stereo), 2, "the file has 2 channel(s)"},
        {"--values peak,lufs " + quotedPath (stereo), 2, "unknown value \"lufs\""},
        {"--block 0 " + quotedPath (stereo), 2, "--block takes a number of samples"},
        {"--block", 2, "--block needs a value"},
        {"--frobnicate", 2, "unknown option --frobnicate"},
        {"--json", 2, "--json needs at least one FILE"},
        {"--jobs 0 " + quotedPath (stereo) + " " + quotedPath (slow), 2, "--jobs takes a number of files"},
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.arguments << "\n"
                                             << run.err;
        EXPECT_TRUE (run.err.contains ("orvane-validate: error: ")) << run.err;
        EXPECT_TRUE (run.err.contains (c.message)) << c.message << "\n"
                                                   << run.err;
        // A refused run must leave standard output empty, so that a script reading the report does
        // not take a message for data.
        EXPECT_TRUE (run.out.isEmpty()) << run.out;
    }

    if (geteuid() != 0) // root reads any file
    {
        const auto locked = stereo.getFolder().getChildFile ("locked.wav");
        stereo.getFile().copyFileTo (locked);
        locked.setReadOnly (true);
        // setReadOnly takes away write permission only; the file has to lose read permission too
        // before the tool is refused.
        std::system (("chmod 000 " + locked.getFullPathName().quoted()).toRawUTF8());
        const auto run = runTool (locked.getFullPathName().quoted());
        EXPECT_EQ (run.exitCode, 3);
        EXPECT_TRUE (run.err.contains ("cannot be read")) << run.err;
        std::system (("chmod 600 " + locked.getFullPathName().quoted()).toRawUTF8());
    }
}

//==============================================================================
TEST (OrvaneValidate, SnapshotRendersTheWindowAsItLooksAtTheEndOfTheFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("orvane-validate-snapshot", {}, false);
    folder.createDirectory();
    const auto plain = folder.getChildFile ("plain.png"), dimmed = folder.getChildFile ("dimmed.png");

    // Neither run names a file, so both meter the same generated signal and --dim is the one
    // option that differs between the two pictures.
    const auto first = runTool ("--average RMS --snapshot " + plain.getFullPathName().quoted());
    ASSERT_EQ (first.exitCode, 0) << first.err;
    const auto second = runTool ("--average RMS --dim --snapshot " + dimmed.getFullPathName().quoted());
    ASSERT_EQ (second.exitCode, 0) << second.err;

    const auto plainImage = juce::ImageFileFormat::loadFrom (plain);
    const auto dimmedImage = juce::ImageFileFormat::loadFrom (dimmed);
    ASSERT_TRUE (plainImage.isValid()) << first.err;
    ASSERT_TRUE (dimmedImage.isValid()) << second.err;
    EXPECT_EQ (plainImage.getBounds(), dimmedImage.getBounds());
    EXPECT_GT (plainImage.getWidth(), 200);

    // The greyed panel is darker than the lit one; everything else is the same picture.
    auto brightness = [] (const juce::Image& image)
    {
        // Summed over all pixels without dividing by their number, which is a fair comparison only
        // because both pictures have the same bounds.
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum;
    };
    EXPECT_LT (brightness (dimmedImage), brightness (plainImage));
    folder.deleteRecursively();
}

/** A folder with a copy of the built tool and its orvane/ folder, whose FFTW library is taken away or
    replaced by text. */
struct ToolCopyWithoutFftw
{
    // The folder and tool members are initialised before this body runs, so both paths are ready
    // here. The orvane folder is copied along because the tool looks for its library beside its
    // own executable.
    explicit ToolCopyWithoutFftw (bool keepAFakeFile)
    {
        folder.createDirectory();
        const juce::File built (ORVANE_VALIDATE_PATH);
        built.copyFileTo (tool);
        tool.setExecutePermission (true);
        built.getSiblingFile ("orvane").copyDirectoryTo (folder.getChildFile ("orvane"));
        // findChildFiles returns a finished array, so deleting files does not disturb the loop.
        // The casts to void drop the results of both calls.
        for (const auto& library : fftwFolder().findChildFiles (juce::File::findFiles, false))
            keepAFakeFile ? (void)library.replaceWithText ("not a library\n") : (void)library.deleteFile();
    }
    // The object owns the copied folder, so it has to outlive the runs that start its tool.
    ~ToolCopyWithoutFftw() { folder.deleteRecursively(); }
    juce::File fftwFolder() const { return folder.getChildFile ("orvane/fftw"); }

    // Has to stay declared above tool, whose initialiser uses it: members are initialised in the
    // order of their declaration.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("orvane-validate-copy-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
    juce::File tool = folder.getChildFile ("orvane-validate");
};

TEST (OrvaneValidate, HostileSurroundingsGiveAClearMessageAndChangeNothing)
{
    // The working folder: a short file, the same file under a name that starts with a dash, an empty
    // folder named like the snapshot, a FIFO named like an audio file and (for users other than root) a
    // folder without write permission.
    GeneratedAudioFile audio (48000.0, 2, 4800, GeneratedAudioFile::sine (1000.0, 48000.0, 0.5f), false, "short.wav");
    // The tool runs inside this folder, which is why the cases below can use relative names.
    const auto work = audio.getFolder();
    audio.getFile().copyFileTo (work.getChildFile ("-dash.wav"));
    work.getChildFile ("x.png").createDirectory();
    // Opening a FIFO for reading waits until something writes to it, so the tool has to refuse it
    // by its kind; otherwise the run would last until the time limit.
    ASSERT_EQ (mkfifo (work.getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0644), 0);
    const auto locked = work.getChildFile ("locked");
    locked.createDirectory();
    chmod (locked.getFullPathName().toRawUTF8(), 0555);

    const ToolCopyWithoutFftw noFftw (false), fakeFftw (true);
    juce::StringArray skins;
    for (const auto& skin : juce::File (ORVANE_VALIDATE_PATH).getSiblingFile ("orvane/skins").findChildFiles (juce::File::findFiles, false, "*.skin"))
        skins.add (skin.getFileNameWithoutExtension());
    // The names are joined into the expected error text, so their order has to match the order in
    // which the tool lists them.
    skins.sortNatural();
    ASSERT_FALSE (skins.isEmpty());

    // /dev/full accepts being opened but fails each write with "No space left on device", while
    // 1>&- leaves no descriptor at all and gives "Bad file descriptor". Where {err} is not named,
    // no message is captured and the exit code carries the check.
    const juce::String closedStreams = "0<&- 1>&- 2>&-", fullOutput = "> /dev/full 2> {err} < /dev/null";
    const juce::String closedOutput = "1>&- 2> {err} < /dev/null", closedInputAndErrors = "0<&- 2>&- > /dev/null";
    const juce::String discardedOutput = "> /dev/null 2> {err} < /dev/null";
    struct Case
    {
        juce::String arguments;
        int exitCode;
        juce::String message;
        // The defaults let most rows below stop after the message; rows with a special tool have
        // to spell out the fields before it.
        juce::String redirections = ToolSetup().redirections;
        juce::String prefix = {};
        juce::File tool = juce::File (ORVANE_VALIDATE_PATH);
    };
    // In the row with the file size limit, the trap makes the tool inherit an ignored XFSZ signal.
    // Without it the signal would end the process at the limit, and the write could not return
    // "File too large" for the tool to report.
    std::vector<Case> cases = {
        // A report that reaches nobody is a failed run, whichever streams are closed with it; a
        // closed standard input or standard error alone changes nothing.
        {"--values none short.wav", 1, "", closedStreams},
        {"short.wav", 1, "cannot write the report to standard output (Bad file descriptor)", closedOutput},
        {"--values none short.wav", 0, "", closedInputAndErrors},
        {"short.wav", 1, "cannot write the report to standard output (No space left on device)", fullOutput},
        {"--help", 1, "cannot write to standard output (No space left on device)", fullOutput},
        {"--snapshot /dev/full short.wav", 2, "--snapshot /dev/full: is not a regular file"},
        {"--snapshot missing/x.png short.wav", 2, "its folder \"" + work.getChildFile ("missing").getFullPathName() + "\" does not exist"},
        {"--snapshot x.png short.wav", 2, work.getChildFile ("x.png").getFullPathName() + ": is a folder"},
        {"--snapshot '' short.wav", 2, "--snapshot needs a file name"},
        // A file size limit makes the PNG's writing fail half-way: the run fails and leaves no part of it.
        {"--values none --snapshot s.png short.wav", 1, "cannot write the window to " + work.getChildFile ("s.png").getFullPathName() + " (File too large)", discardedOutput, "trap '' XFSZ; ulimit -f 16;"},
        {"--snapshot s.png --skin NoSuchSkin short.wav", 2, "--skin NoSuchSkin: no such skin (the skins are: " + skins.joinIntoString (", ") + ")"},
        {"fifo.wav", 3, "fifo.wav: is not a regular file"},
        {"--values none -- -dash.wav", 0, "metering \"" + work.getChildFile ("-dash.wav").getFullPathName() + "\""},
        {"--values none short.wav", 1, "the FFTW library \"" + noFftw.fftwFolder().getFullPathName() + "/", ToolSetup().redirections, "", noFftw.tool},
        {"--values none short.wav", 1, "the FFTW library \"" + fakeFftw.fftwFolder().getFullPathName() + "/", ToolSetup().redirections, "", fakeFftw.tool},
    };
    if (geteuid() != 0) // root writes anywhere
        cases.push_back ({"--snapshot locked/x.png short.wav", 2, "its folder \"" + locked.getFullPathName() + "\" is not writable"});

    // Taken after the setup is complete. The capture folders of runTool lie elsewhere, so a
    // difference later on comes from the tool.
    const auto before = listing (work);
    for (const auto& c : cases)
    {
        ToolSetup setup;
        setup.tool = c.tool;
        setup.folder = work;
        setup.prefix = c.prefix;
        setup.redirections = c.redirections;
        const auto run = runTool (c.arguments, setup);
        const auto what = c.arguments + " " + c.redirections + " (" + c.tool.getFullPathName() + ")";

        EXPECT_EQ (run.exitCode, c.exitCode) << what << "\n"
                                             << run.err;
        EXPECT_TRUE (run.err.contains (c.message)) << what << "\nexpected: " << c.message << "\n"
                                                   << run.err;
        if (c.exitCode != 0)
            EXPECT_TRUE (run.out.isEmpty()) << what << "\n"
                                            << run.out.substring (0, 400); // no report of a run that failed
        if (c.exitCode == 0)
            EXPECT_FALSE (run.err.contains ("error:")) << what << "\n"
                                                       << run.err;
        // Compared after each run rather than once at the end, so a failure names the case that
        // changed the folder, such as a partly written s.png.
        EXPECT_EQ (listing (work), before) << what;
    }
    EXPECT_TRUE (work.getChildFile ("x.png").isDirectory());
    EXPECT_FALSE (work.getChildFile ("missing").exists());
    // Put back only now, because the listings include the mode and an earlier change would count
    // as a difference.
    chmod (locked.getFullPathName().toRawUTF8(), 0755);
}
