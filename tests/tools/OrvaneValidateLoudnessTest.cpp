#include <gtest/gtest.h>

#include "support/ValidationAudioFileFixtures.h"
#include "support/GeneratedAudioFile.h"

#include "quarn/loudness/LoudnessPiece.h"

#include <cstdlib>
#include <ebur128.h>
#include <limits>
#include <map>
#include <sys/wait.h>

// orvane-validate as a loudness tool: several files, --summary, --json and --jobs, run as built
// with its FFTW wisdom in a cache folder of the test's own.
namespace
{
// Owns a folder for the length of a scope: made on construction, deleted with its contents on
// destruction. Anything a test wants from it has to be read before the object goes out of scope.
struct TemporaryFolder
{
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    // Initialised before the constructor's body runs, so createDirectory already has its path. The
    // random hexadecimal part keeps test processes that run side by side apart, and
    // getNonexistentChildFile picks another name should this one be taken.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("orvane-loudness-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
};

struct ToolRun
{
    // −1 is no exit code a process can give, so a run that did not end normally matches none of
    // the codes the tests expect.
    int exitCode = -1;
    juce::String out, err;
    juce::MemoryBlock outBytes; // standard output as written
};

// Runs the tool through the shell and waits for it. Both output streams go to files in a folder of
// this call's own and are loaded before that folder is deleted on return. The arguments are pasted
// into the command as they are, so callers quote their paths themselves.
ToolRun runTool (const juce::String& arguments, const juce::File& cache)
{
    TemporaryFolder streams;
    const auto outFile = streams.folder.getChildFile ("out.txt"), errFile = streams.folder.getChildFile ("err.txt");
    // The assignment in front of the program sets XDG_CACHE_HOME for this one command and leaves
    // the test process's environment alone. Standard input is /dev/null, so a run that tries to
    // read it meets the end of file at once instead of waiting on the terminal.
    const auto command = "XDG_CACHE_HOME=" + cache.getFullPathName().quoted() + " " + juce::String (ORVANE_VALIDATE_PATH).quoted() + " " + arguments + " > " + outFile.getFullPathName().quoted() + " 2> " + errFile.getFullPathName().quoted() + " < /dev/null";
    ToolRun run;
    const int status = std::system (command.toRawUTF8());
    // std::system returns a wait status, not the exit code: the macros must take it apart before
    // it can be compared with 3 or 10.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    // Loaded a second time as bytes, because a juce::String has already been through a text
    // decoding and could no longer show whether the tool wrote valid UTF-8.
    outFile.loadFileAsData (run.outBytes);
    return run;
}

/** Each line of the output, as bytes, decoded as strict UTF-8 and parsed by Python's strict JSON
    reader (NaN and Infinity refused), and written back; empty when Python refuses a line or a line
    is not an object. */
juce::StringArray parsedByPython (const juce::MemoryBlock& jsonLines)
{
    TemporaryFolder folder;
    const auto input = folder.folder.getChildFile ("lines.jsonl"), output = folder.folder.getChildFile ("parsed.jsonl");
    input.replaceWithData (jsonLines.getData(), jsonLines.getSize());
    // The file is opened as bytes and decoded line by line, so a bad UTF-8 sequence raises an
    // error. Python's reader would accept NaN and Infinity by default; parse_constant turns them
    // into a ValueError. An exception ends the script with a non-zero status. Dictionaries keep
    // the order of insertion, so the key order of the tool survives the round trip and can be
    // tested.
    const juce::String script = "import json, sys\n"
                                "def refuse(name): raise ValueError(name)\n"
                                "out = open(sys.argv[2], 'w', encoding='utf-8')\n"
                                "for line in open(sys.argv[1], 'rb'):\n"
                                "    value = json.loads(line.decode('utf-8', 'strict'), parse_constant=refuse)\n"
                                "    assert isinstance(value, dict)\n"
                                "    out.write(json.dumps(value) + '\\n')\n";
    const auto scriptFile = folder.folder.getChildFile ("check.py");
    scriptFile.replaceWithText (script);
    const auto command = "python3 " + scriptFile.getFullPathName().quoted() + " " + input.getFullPathName().quoted() + " " + output.getFullPathName().quoted();
    if (std::system (command.toRawUTF8()) != 0)
        return {};
    // The final newline is trimmed because fromLines would count an empty line after it, and
    // callers compare the number of lines with the number of files.
    return juce::StringArray::fromLines (output.loadFileAsString().trimEnd());
}

juce::String quotedPath (const GeneratedAudioFile& file)
{
    return file.getFile().getFullPathName().quoted();
}

/** The number that follows a label in a summary block ("integrated:  -23.00 LUFS" gives -23). */
double numberAfter (const juce::String& block, const juce::String& label)
{
    // The two spaces in front are the indentation of a summary line. getDoubleValue stops at the
    // unit behind the number. A missing label leaves an empty string, which reads as 0 and so
    // fails a comparison with −23.
    return block.fromFirstOccurrenceOf ("  " + label, false, false).trimStart().getDoubleValue();
}

// Peak amplitude for a level in dB relative to full scale 1.0: −20 gives 0.1, −23 gives about
// 0.0708 and +0.04 gives about 1.0046.
double amplitudeOf (double dbfs)
{
    return std::pow (10.0, dbfs / 20.0);
}
} // namespace

//==============================================================================
TEST (OrvaneValidateLoudness, SeveralFilesAreSummarisedInOrderAndAFailureDoesNotStopTheOthers)
{
    TemporaryFolder cache;
    // 1 kHz at −23 dBFS on both channels reads −23 LUFS; at −20 dBFS on one channel of a mono file
    // −23 LUFS as well (one channel of the two).
    GeneratedAudioFile stereo (48000.0, 2, 48000 * 4, GeneratedAudioFile::sine (1000.0, 48000.0, (float)amplitudeOf (-23.0)), false, "stereo.wav");
    GeneratedAudioFile mono (44100.0, 1, 44100 * 4, GeneratedAudioFile::sine (1000.0, 44100.0, (float)amplitudeOf (-20.0)), false, "mono.wav");
    const auto notAudio = stereo.getFolder().getChildFile ("notes.wav");
    notAudio.replaceWithText ("not a sound");
    const auto missing = stereo.getFolder().getChildFile ("missing.wav");
    const auto fifo = stereo.getFolder().getChildFile ("fifo.wav"); // would block a reader
    ASSERT_EQ (std::system (("mkfifo " + fifo.getFullPathName().quoted()).toRawUTF8()), 0);

    // Good and bad files alternate, so the run has to carry on after a failure: the mono file
    // stands behind the missing one and must still be measured. The order also fixes the expected
    // exit code and the index of each block below.
    const auto run = runTool (quotedPath (stereo) + " " + missing.getFullPathName().quoted() + " " + quotedPath (mono) + " " + notAudio.getFullPathName().quoted() + " " + fifo.getFullPathName().quoted(), cache.folder);
    EXPECT_EQ (run.exitCode, 3) << run.err; // the first failing file's: missing
    EXPECT_TRUE (run.err.contains ("missing.wav: no such file")) << run.err;
    EXPECT_TRUE (run.err.contains ("notes.wav: is a text file, not an audio file")) << run.err;
    EXPECT_TRUE (run.err.contains ("fifo.wav: is a FIFO (named pipe), not a regular file")) << run.err;

    // Blocks are separated by an empty line, but fromTokens splits at single characters, not at a
    // string. The pair of newlines is therefore first replaced by one control character that does
    // not occur in the text.
    const auto blocks = juce::StringArray::fromTokens (run.out.replace ("\n\n", "\x01"), "\x01", {});
    // One block per argument, failed files included; the checks below index into the array, so a
    // wrong count has to stop the test here.
    ASSERT_EQ (blocks.size(), 5) << run.out;
    EXPECT_TRUE (blocks[0].startsWith (stereo.getFile().getFullPathName() + "\n")) << blocks[0];
    EXPECT_TRUE (blocks[0].contains ("48000 Hz, 2 channels, 4.000 s")) << blocks[0];
    EXPECT_NEAR (numberAfter (blocks[0], "integrated:"), -23.0, 0.1) << blocks[0]; // EBU Tech 3341's tolerance
    EXPECT_TRUE (blocks[0].contains ("max true peak:        -23.00 dBTP at ")) << blocks[0];
    EXPECT_TRUE (blocks[0].contains ("overflows:            0")) << blocks[0];
    EXPECT_TRUE (blocks[1].startsWith (missing.getFullPathName() + "\n  error:")) << blocks[1];
    EXPECT_TRUE (blocks[2].contains ("44100 Hz, 1 channel, 4.000 s")) << blocks[2];
    EXPECT_NEAR (numberAfter (blocks[2], "integrated:"), -23.0, 0.1) << blocks[2];
    EXPECT_TRUE (blocks[2].contains (" LUFS\n")) << blocks[2];
    EXPECT_TRUE (blocks[2].contains ("loudness range:       0.00 LU")) << blocks[2];
    EXPECT_TRUE (blocks[3].contains ("error:                is a text file, not an audio file")) << blocks[3];

    // One file with --summary is summarised; one file alone gets the validation report.
    const auto single = runTool ("--summary " + quotedPath (mono), cache.folder);
    EXPECT_EQ (single.exitCode, 0);
    // Splitting removed the newline that ended the block, so it is put back. The equality also
    // shows that a file's summary is the same alone as among others.
    EXPECT_EQ (single.out, blocks[2] + "\n");
    const auto report = runTool ("--values none " + quotedPath (mono), cache.folder);
    EXPECT_TRUE (report.out.startsWith ("[Validation - 00:00.000] Audio file: \"")) << report.out;
}

// Pins the JSON form: the same keys in the same order on each line, whether the file was measured
// or not, with null where there is no value. The six files cover a name that needs escaping,
// silence, a missing file, clipping, a wrong header and non-finite samples.
TEST (OrvaneValidateLoudness, JsonLinesCarryExactlyTheKeysAndNullForWhatDoesNotExist)
{
    TemporaryFolder cache;
    // The name holds a space, single quotes, a backslash before a b, and a non-ASCII letter.
    // Written to JSON without escaping, the backslash and b would read back as a backspace, and
    // the comparison of the path below would fail. Inside the shell's double quotes these
    // characters stand for themselves.
    GeneratedAudioFile tone (48000.0, 2, 48000 * 5, GeneratedAudioFile::sine (1000.0, 48000.0, (float)amplitudeOf (-14.0)), false, juce::String (juce::CharPointer_UTF8 ("tone 'a\\b' \xc3\xbc.wav")));
    GeneratedAudioFile silence (96000.0, 6, 96000, GeneratedAudioFile::constant ({0.0f}));
    // Full scale in all 4800 samples of a float file: each sample counts as an overflow, so the
    // count expected below is 4800, not the number of clipped stretches.
    GeneratedAudioFile clipped (48000.0, 1, 4800, GeneratedAudioFile::constant ({1.0f}), true);
    const auto missing = tone.getFolder().getChildFile ("missing.flac");
    // A header that claims 2^31 - 1 frames over 4800 held ones and one byte of the next (a file cut
    // off within a frame): what the file holds is measured, with one warning of the real figures.
    const auto claims = tone.getFolder().getChildFile ("claims.wav");
    // 4800 frames of one 16-bit channel take 9600 bytes; with the 44 bytes of header and one byte
    // of the next frame, 9645 bytes are written. The claimed 2147483647 frames at 48000 Hz would
    // last 44739.243 s, the held ones 0.100 s, and the warning must give both.
    claims.replaceWithData (ValidationAudioFileFixtures::wav (1, 16, 1, 48000, 2147483647u, 4801, 0.5).getData(), 4800 * 2 + 44 + 1);
    // Non-finite samples are overflows, measured as silence, and counted on their own.
    const float infinity = std::numeric_limits<float>::infinity(), notANumber = std::numeric_limits<float>::quiet_NaN();
    // Sample 100 is NaN and sample 200 is minus infinity; the others are 0.25. That makes two
    // overflows, both non-finite, and the sample peak has to come from the finite samples:
    // 20·log10 (0.25) = −12.04 dBFS.
    GeneratedAudioFile nonFinite (
        48000.0, 1, 4800, [=] (int, juce::int64 i)
        { return i == 100 ? notANumber : i == 200 ? -infinity
                                                  : 0.25f; },
        true, "non-finite.wav");

    const auto run = runTool ("--json " + quotedPath (tone) + " " + quotedPath (silence) + " " + missing.getFullPathName().quoted() + " " + quotedPath (clipped) + " " + claims.getFullPathName().quoted() + " " + quotedPath (nonFinite), cache.folder);
    // The missing file is the third argument and the first to fail, so its code is the one
    // returned, even though files after it are measured.
    EXPECT_EQ (run.exitCode, 3);
    EXPECT_TRUE (run.err.contains ("claims.wav: WARNING: the WAV header claims 2147483647 frames (44739.243 s) but the file holds 4800 (0.100 s) and 1 byte of a cut frame; measured what it holds\n")) << run.err;
    EXPECT_EQ (run.err.indexOf ("claims.wav: WARNING"), run.err.lastIndexOf ("claims.wav: WARNING")) << run.err; // one warning only
    const auto lines = parsedByPython (run.outBytes);
    ASSERT_EQ (lines.size(), 6) << run.out;

    // StringArray compares element by element, so this is a test of the order as well as of the
    // names. A key added to the tool's output has to be added here at the same place.
    const juce::StringArray keys{"file", "file_bytes", "sample_rate", "channels", "seconds", "integrated_lufs", "loudness_range_lu", "max_momentary_lufs",
                                 "max_short_term_lufs", "max_true_peak_dbtp", "max_sample_peak_dbfs", "plr_lu", "overflows", "non_finite_samples", "layout", "album",
                                 "verdict", "gain_to_target_db", "max_gain_db", "max_true_peak_time_s", "max_true_peak_channel", "max_momentary_time_s",
                                 "max_short_term_time_s", "first_overflow_times_s", "channel_true_peak_dbtp", "channel_sample_peak_dbfs", "error"};
    std::vector<juce::var> objects;
    for (const auto& line : lines)
    {
        objects.push_back (juce::JSON::parse (line));
        const auto& properties = objects.back().getDynamicObject()->getProperties();
        juce::StringArray names;
        for (const auto& property : properties)
            names.add (property.name.toString());
        EXPECT_EQ (names, keys) << line;
    }

    const auto& t = objects[0];
    EXPECT_EQ (t["file"].toString(), tone.getFile().getFullPathName());
    EXPECT_EQ ((int)t["sample_rate"], 48000);
    EXPECT_EQ ((int)t["channels"], 2);
    EXPECT_NEAR ((double)t["seconds"], 5.0, 1e-9);
    EXPECT_NEAR ((double)t["integrated_lufs"], -14.0, 0.05);
    EXPECT_NEAR ((double)t["max_short_term_lufs"], -14.0, 0.05);
    EXPECT_NEAR ((double)t["max_true_peak_dbtp"], -14.0, 0.05);
    // Peak to loudness ratio: true peak less integrated loudness, here −14 − (−14) = 0. Its
    // tolerance is the sum of the two tolerances above.
    EXPECT_NEAR ((double)t["plr_lu"], 0.0, 0.1);
    EXPECT_TRUE (t["error"].isVoid()); // null

    const auto& s = objects[1];
    EXPECT_EQ ((int)s["channels"], 6);
    // Digital silence has no finite level in dB, and none of its blocks passes the absolute gate
    // of −70 LUFS, so these values do not exist. JUCE reads a JSON null as a void var, which
    // isVoid tells from a 0. The error is null as well: silence is a valid measurement.
    for (const auto* key : {"integrated_lufs", "loudness_range_lu", "max_momentary_lufs", "max_short_term_lufs", "max_true_peak_dbtp", "max_sample_peak_dbfs", "plr_lu", "error"})
        EXPECT_TRUE (s[key].isVoid()) << key;
    EXPECT_EQ ((int)s["overflows"], 0);

    EXPECT_EQ (objects[2]["error"].toString(), "no such file");
    EXPECT_TRUE (objects[2]["integrated_lufs"].isVoid());

    EXPECT_EQ ((int)objects[3]["overflows"], 4800);
    EXPECT_NEAR ((double)objects[3]["max_sample_peak_dbfs"], 0.0, 1e-9);

    EXPECT_NEAR ((double)objects[4]["seconds"], 0.1, 1e-9);
    // 0.5 in 16 bits is 16384 of 32768, so the peak is −6.02 dBFS; a reading of the half frame at
    // the end as a sample could change it.
    EXPECT_NEAR ((double)objects[4]["max_sample_peak_dbfs"], 20.0 * std::log10 (16384.0 / 32768.0), 0.01);

    EXPECT_EQ ((int)objects[5]["overflows"], 2);
    EXPECT_EQ ((int)objects[5]["non_finite_samples"], 2);
    EXPECT_EQ ((int)objects[3]["non_finite_samples"], 0);
    EXPECT_NEAR ((double)objects[5]["max_sample_peak_dbfs"], 20.0 * std::log10 (0.25), 0.005); // two decimals
    EXPECT_TRUE (runTool ("--summary " + quotedPath (nonFinite), cache.folder).out.contains ("\n  non-finite samples:   2 (NaN or infinite: overflows, measured as silence)\n"));
}

// Results must depend neither on the number of jobs nor on the state of the wisdom file. The same
// eight files are run serially, in parallel, and once more with damaged wisdom, and the outputs
// are compared as whole strings, which covers the order of the lines too.
TEST (OrvaneValidateLoudness, JobsChangeNothingButTheSpeedAndWisdomIsKept)
{
    TemporaryFolder cache;
    std::vector<std::unique_ptr<GeneratedAudioFile>> files;
    juce::String arguments;
    for (int i = 0; i < 8; ++i)
    {
        const double rate = i % 2 == 0 ? 48000.0 : 44100.0;
        // Each file has its own frequency and level, so results handed to the wrong file would
        // show. File 3, for example, is 3 s at 44100 Hz of a 1000 Hz tone at −16 dBFS. The two
        // sample rates mix files of different lengths in samples among the jobs.
        files.push_back (std::make_unique<GeneratedAudioFile> (rate, 2, (juce::int64)rate * 3, GeneratedAudioFile::sine (250.0 * (i + 1), rate, (float)amplitudeOf (-10.0 - 2.0 * i)), false, "file" + juce::String (i) + ".wav"));
        // Each path brings its own leading space, which is why the list can be appended straight
        // after an option such as "--jobs 1".
        arguments << " " << quotedPath (*files.back());
    }

    const auto serial = runTool ("--json --jobs 1" + arguments, cache.folder);
    const auto parallel = runTool ("--json --jobs 4" + arguments, cache.folder);
    ASSERT_EQ (serial.exitCode, 0) << serial.err;
    ASSERT_EQ (parallel.exitCode, 0) << parallel.err;
    EXPECT_EQ (parallel.out, serial.out);
    const auto lines = juce::StringArray::fromLines (serial.out.trimEnd());
    ASSERT_EQ (lines.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (lines[i].startsWith ("{\"file\": " + files[(size_t)i]->getFile().getFullPathName().quoted())) << lines[i];

    // The plans measured by the first run are kept; a damaged wisdom file changes no result.
    const auto wisdom = cache.folder.getChildFile ("orvane/fftwf-wisdom");
    // Asserted before the contents are used: the cache folder was empty at the start, so the file
    // can only come from the runs above.
    ASSERT_TRUE (wisdom.existsAsFile());
    EXPECT_TRUE (wisdom.loadFileAsString().contains ("fftwf_wisdom"));
    // Keeps the first 100 characters, so the next run finds a wisdom file that exists but breaks
    // off early. It must still exit with 0 and print the same results.
    wisdom.replaceWithText (wisdom.loadFileAsString().substring (0, 100));
    const auto damaged = runTool ("--json --jobs 2" + arguments, cache.folder);
    EXPECT_EQ (damaged.exitCode, 0);
    EXPECT_EQ (damaged.out, serial.out);
    EXPECT_TRUE (wisdom.loadFileAsString().contains ("fftwf_wisdom")); // written anew
}

// Writes to /dev/full fail with "no space left on device". Buffered output may meet that error as
// late as the last flush, so the tool has to look at the stream's state before it exits. The
// command is built by hand because runTool sends standard output to an ordinary file.
TEST (OrvaneValidateLoudness, StandardOutputThatCannotBeWrittenFailsTheRun)
{
    TemporaryFolder cache;
    GeneratedAudioFile tone (48000.0, 2, 4800, GeneratedAudioFile::constant ({0.25f}));
    const auto command = "XDG_CACHE_HOME=" + cache.folder.getFullPathName().quoted() + " " + juce::String (ORVANE_VALIDATE_PATH).quoted() + " --json " + quotedPath (tone) + " " + quotedPath (tone) + " > /dev/full 2> /dev/null";
    const int status = std::system (command.toRawUTF8());
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 1);
}

TEST (OrvaneValidateLoudness, TruePeakIsNeverBelowTheSamplePeak)
{
    // A lone full-scale sample at several places of a 32-bit float file reads 0.00 dBTP, its sample
    // peak; a 16 kHz sine at 48 kHz with a crest on every third sample reads its amplitude,
    // −6.02 dBTP. The up-sampler's filter alone reads −0.06 and −6.09.
    TemporaryFolder cache;
    std::vector<std::unique_ptr<GeneratedAudioFile>> files;
    juce::String arguments;
    // The first and the last sample of the 48000, and the two on either side of a multiple of
    // 1024: places where a filter has no signal on one side, or where processing in blocks could
    // lose a peak.
    for (const juce::int64 position : {0, 1023, 1024, 47999})
    {
        files.push_back (std::make_unique<GeneratedAudioFile> (
            48000.0, 2, 48000, [position] (int channel, juce::int64 sample)
            { return channel == 0 && sample == position ? 1.0f : 0.0f; },
            true, "impulse" + juce::String (position) + ".wav"));
        arguments << " " << quotedPath (*files.back());
    }
    // Faded in and out over 50 ms, so that it is band-limited at its ends too.
    const auto sine = [] (int, juce::int64 sample)
    {
        // Distance in seconds to the nearer end of the file, 0 at the first and at the last
        // sample. At sample 1200 it is 0.025 s, half of the fade, and the raised cosine gives 0.5;
        // from sample 2400 on the envelope is 1.
        const double edge = std::min ((double)sample, (double)(2 * 48000 - 1 - sample)) / 48000.0, fade = 0.05;
        const double envelope = edge < fade ? 0.5 - 0.5 * std::cos (M_PI * edge / fade) : 1.0;
        // A cosine at a third of the sample rate takes the values 1, −0.5 and −0.5 in turn; times
        // 0.5 that is 0.5, −0.25, −0.25. The crest lies exactly on a sample, so the true peak
        // equals the sample peak.
        return (float)(envelope * (sample % 3 == 0 ? 0.5 : -0.25));
    };
    files.push_back (std::make_unique<GeneratedAudioFile> (48000.0, 2, 48000 * 2, sine, true, "sine16k.wav"));
    arguments << " " << quotedPath (*files.back());

    const auto run = runTool ("--json" + arguments, cache.folder);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto lines = juce::StringArray::fromLines (run.out.trimEnd());
    ASSERT_EQ (lines.size(), (int)files.size()) << run.out;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto object = juce::JSON::parse (lines[i]);
        const double truePeak = object["max_true_peak_dbtp"], samplePeak = object["max_sample_peak_dbfs"];
        // The sine was added last, so the last line expects 20·log10 (0.5) = −6.02 and the lines
        // before it, the impulses, expect 0.
        const double expected = i + 1 < lines.size() ? 0.0 : 20.0 * std::log10 (0.5);
        EXPECT_NEAR (samplePeak, expected, 0.005) << lines[i];
        // Compared without tolerance, as the order of the two values is the point of the test; the
        // next check alone would let the true peak fall 0.01 dB short.
        EXPECT_GE (truePeak, samplePeak) << lines[i];
        EXPECT_NEAR (truePeak, expected, 0.01) << lines[i];
    }
}

//==============================================================================
namespace
{
/** Runs ffmpeg quietly in the folder; true when it succeeded. */
bool ffmpeg (const juce::File& folder, const juce::String& arguments)
{
    // The change of folder lets the arguments use bare file names. -y overwrites without asking,
    // which tests that write the same name repeatedly rely on, and -nostdin keeps ffmpeg from
    // reading the test's own input.
    const auto command = "cd " + folder.getFullPathName().quoted() + " && ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system (command.toRawUTF8()) == 0;
}

/** A programme-like stereo signal of 12 s at 48 kHz, 24-bit: two pink noises of their own, falling
    off above 5 kHz as music does, whose level moves by a few dB, and a tone, as "programme.wav" in
    the folder. */
bool makeProgramme (const juce::File& folder)
{
    // The fixed seeds give the same noise in each run, and two different ones keep left and right
    // from being identical. The gain swings between 0.3 and 0.9 every 4 s; eval=frame is needed
    // for that, since volume otherwise evaluates its expression once. normalize=0 stops amix from
    // scaling the inputs down.
    return ffmpeg (folder, "-f lavfi -i \"anoisesrc=c=pink:r=48000:a=0.4:seed=1:d=12[a];anoisesrc=c=pink:r=48000:a=0.4:seed=2:d=12[b];"
                           "[a][b]amerge=inputs=2,lowpass=f=5000,volume='0.6+0.3*sin(2*PI*t/4)':eval=frame[n];sine=f=440:r=48000:d=12,volume=0.1,aformat=channel_layouts=stereo[s];"
                           "[n][s]amix=inputs=2:normalize=0\" -c:a pcm_s24le programme.wav");
}

// Looks results up by bare file name, so a test need not care for their order. Of two files with
// the same name in different folders the later one would replace the earlier. Output that Python
// refuses gives an empty map.
std::map<juce::String, juce::var> jsonByFileName (const juce::MemoryBlock& out)
{
    std::map<juce::String, juce::var> objects;
    for (const auto& line : parsedByPython (out))
    {
        const auto object = juce::JSON::parse (line);
        objects[juce::File (object["file"].toString()).getFileName()] = object;
    }
    return objects;
}
} // namespace

// Encodes one programme in many formats and compares each reading with that of the WAV it came
// from, so no absolute loudness has to be known. It ends with files that have no usable audio
// stream and must be named as what they are.
TEST (OrvaneValidateLoudness, EveryFormatFfmpegDecodesReadsAsTheWav)
{
    TemporaryFolder cache, work;
    const auto& folder = work.folder;
    ASSERT_TRUE (makeProgramme (folder));
    struct Encoding
    {
        const char* file;
        const char* arguments;
        double tolerance; // of the integrated loudness and true peak against the WAV
    };
    // Lossless files hold the very samples; lossy ones within 0.2 LU (their true peak moves more).
    const Encoding encodings[] = {
        {"flac.flac", "-i programme.wav flac.flac", 0.001},
        {"wavpack.wv", "-i programme.wav wavpack.wv", 0.001},
        {"alac.m4a", "-i programme.wav -c:a alac alac.m4a", 0.001},
        {"wave64.w64", "-i programme.wav wave64.w64", 0.001},
        {"aiff.aiff", "-i programme.wav aiff.aiff", 0.001},
        {"caf.caf", "-i programme.wav caf.caf", 0.001},
        {"rf64.wav", "-i programme.wav -rf64 always -c:a pcm_f32le rf64.wav", 0.001},
        {"flac.mkv", "-i programme.wav -c:a flac flac.mkv", 0.001},
        // A video file's sound, and a second audio stream behind a first one (a quiet tone).
        {"video.mov", "-f lavfi -i testsrc=d=12:s=64x48:r=5 -i programme.wav -map 0:v -map 1:a -c:v mpeg4 -c:a pcm_s24le -shortest video.mov", 0.001},
        {"two-streams.mkv", "-f lavfi -i sine=f=1000:r=48000:d=12 -i programme.wav -map 0:a -map 1:a -c:a flac two-streams.mkv", 0.001},
        {"mp3.mp3", "-i programme.wav -c:a libmp3lame -b:a 256k mp3.mp3", 0.2},
        {"aac.m4a", "-i programme.wav -c:a aac -b:a 256k aac.m4a", 0.2},
        {"opus.opus", "-i programme.wav -c:a libopus -b:a 192k opus.opus", 0.2},
        {"vorbis.ogg", "-i programme.wav -c:a libvorbis -q:a 8 vorbis.ogg", 0.2},
    };
    juce::String files = folder.getChildFile ("programme.wav").getFullPathName().quoted();
    for (const auto& e : encodings)
    {
        ASSERT_TRUE (ffmpeg (folder, e.arguments)) << e.arguments;
        // Left to a run of its own, because there the second stream has to be chosen with --stream
        // 1, while the files here are read without that option.
        if (juce::String (e.file) != "two-streams.mkv")
            files << " " << folder.getChildFile (e.file).getFullPathName().quoted();
    }

    const auto run = runTool ("--json --jobs 4 " + files, cache.folder);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    auto objects = jsonByFileName (run.outBytes);
    // Streams are counted from 0, so 1 is the programme and 0 the quiet tone. Reading the wrong
    // one would show in the loudness and in the channel count, as ffmpeg's sine source is mono.
    const auto second = runTool ("--json --stream 1 " + folder.getChildFile ("two-streams.mkv").getFullPathName().quoted(), cache.folder);
    ASSERT_EQ (second.exitCode, 0) << second.err;
    objects.merge (jsonByFileName (second.outBytes));

    // The lookups in the loop may insert an empty entry for a file without a result; std::map
    // keeps this reference valid through such insertions.
    const auto& wav = objects["programme.wav"];
    ASSERT_NEAR ((double)wav["seconds"], 12.0, 1e-9);
    for (const auto& e : encodings)
    {
        const auto& o = objects[e.file];
        ASSERT_TRUE (o.isObject()) << e.file << "\n"
                                   << run.out;
        EXPECT_NEAR ((double)o["integrated_lufs"], (double)wav["integrated_lufs"], e.tolerance + 0.005) << e.file; // two decimals
        // The tolerance of the loudness also tells lossless from lossy here: below 0.01 the peak
        // must agree to 0.005 dB, while a lossy codec changes the waveform and may move its peak
        // by up to 1 dB.
        EXPECT_NEAR ((double)o["max_true_peak_dbtp"], (double)wav["max_true_peak_dbtp"], e.tolerance < 0.01 ? 0.005 : 1.0) << e.file;
        EXPECT_EQ ((int)o["channels"], 2) << e.file;
        // The length is compared for the lossless files and the MP3, whose encoder adds samples at
        // both ends that must be taken off again. The other lossy formats are not held to exactly
        // 12 s.
        if (e.tolerance < 0.01 || juce::String (e.file) == "mp3.mp3")
            EXPECT_NEAR ((double)o["seconds"], 12.0, 1e-9) << e.file << ": encoder delay or padding left in";
    }

    // Beyond the last stream, and what is not audio, named as what it is.
    const auto text = folder.getChildFile ("notes.mp3");
    text.replaceWithText ("just some text\n");
    ASSERT_TRUE (ffmpeg (folder, "-f lavfi -i testsrc=d=1:s=64x48:r=5 -c:v mpeg4 silent.mp4"));
    // With two audio streams, 0 and 1, stream 2 is the first that does not exist. The run returns
    // 4, where a missing file gives 3.
    const auto refused = runTool ("--summary --stream 2 " + folder.getChildFile ("two-streams.mkv").getFullPathName().quoted() + " " + text.getFullPathName().quoted() + " " + folder.getChildFile ("silent.mp4").getFullPathName().quoted(), cache.folder);
    EXPECT_EQ (refused.exitCode, 4);
    EXPECT_TRUE (refused.err.contains ("two-streams.mkv: is a Matroska file with 2 audio streams, so it has no audio stream 2")) << refused.err;
    EXPECT_TRUE (refused.err.contains ("notes.mp3: is a text file, not an audio file")) << refused.err;
    EXPECT_TRUE (refused.err.contains ("silent.mp4: is an MPEG-4 file without an audio stream")) << refused.err;
}

// Goes through presets and explicit limits, checking the verdict, the names of the failed limits,
// the gain to target and the exit code, then the places of peaks and overflows on a tone that goes
// just over full scale.
TEST (OrvaneValidateLoudness, DeliveryChecksGiveTheVerdictTheGainsAndWhereThingsHappen)
{
    TemporaryFolder cache;
    // EBU Tech 3341's 1 kHz stereo tones: a level of x dBFS on both channels reads x LUFS, and its
    // true peak is x dBTP; the gain to target is target − x and the largest gain −1 − x (ebu-r128).
    const auto tone = [] (double dbfs, const char* name)
    { return std::make_unique<GeneratedAudioFile> (48000.0, 2, 48000 * 10, GeneratedAudioFile::sine (1000.0, 48000.0, (float)amplitudeOf (dbfs)), false, name); };
    struct Case
    {
        const char* options;
        double level;
        bool pass;
        // The names of the failed limits in the order of the JSON array, joined by a space; empty
        // for a pass.
        const char* failed;
        double gainToTarget;
    };
    // The gain is target less level: for ebu-r128 at −33 it is −23 − (−33) = 10 dB. At −0.5 the
    // true peak fails as well, being above the limit of −1 dBTP. In the last case the explicit
    // options override the preset's target and peak limit, so −16 LUFS passes with a gain of 0.
    const Case cases[] = {
        {"--preset ebu-r128", -23.0, true, "", 0.0},
        {"--preset ebu-r128", -33.0, false, "integrated", 10.0},
        {"--preset ebu-r128-s1", -16.0, false, "integrated short_term", -7.0},
        {"--preset ebu-r128", -0.5, false, "integrated true_peak", -22.5},
        {"--preset atsc-a85", -23.0, true, "", -1.0},
        {"--target -16 --tolerance 1", -16.5, true, "", 0.5},
        {"--preset ebu-r128 --target -16 --max-true-peak -0.5", -16.0, true, "", 0.0},
    };
    for (const auto& c : cases)
    {
        const auto file = tone (c.level, "tone.wav");
        const auto run = runTool ("--json --fail-on-violation " + juce::String (c.options) + " " + quotedPath (*file), cache.folder);
        // With --fail-on-violation a failed verdict has an exit code of its own, 10, distinct from
        // the 3 and 4 of files that could not be measured.
        EXPECT_EQ (run.exitCode, c.pass ? 0 : 10) << c.options << " " << c.level << "\n"
                                                  << run.err;
        const auto lines = parsedByPython (run.outBytes);
        ASSERT_EQ (lines.size(), 1) << run.out;
        const auto o = juce::JSON::parse (lines[0]);
        EXPECT_EQ ((bool)o["verdict"]["pass"], c.pass) << c.options << " " << c.level;
        juce::StringArray failed;
        for (const auto& name : *o["verdict"]["failed"].getArray())
            failed.add (name.toString());
        EXPECT_EQ (failed.joinIntoString (" "), c.failed) << c.options << " " << c.level;
        EXPECT_NEAR ((double)o["gain_to_target_db"], c.gainToTarget, 0.015) << c.options << " " << c.level;
    }

    // Without --fail-on-violation a failed verdict exits 0; without limits there is no verdict.
    const auto quiet = tone (-33.0, "quiet.wav");
    EXPECT_EQ (runTool ("--json --preset ebu-r128 " + quotedPath (*quiet), cache.folder).exitCode, 0);
    const auto unchecked = juce::JSON::parse (parsedByPython (runTool ("--json " + quotedPath (*quiet), cache.folder).outBytes)[0]);
    EXPECT_TRUE (unchecked["verdict"].isVoid());
    EXPECT_TRUE (unchecked["gain_to_target_db"].isVoid());

    // An over of +0.04 dBTP in the left channel (right at −6.02 dBFS) reads as such, with its
    // channel, the largest gain of −1.04 dB, and the first overflows at their times.
    const double overAmplitude = amplitudeOf (0.04);
    // A float file, since the left channel's 1.0046 lies above full scale. 997 shares no factor
    // with 48000, so the samples fall on ever different phases of the sine over a second and some
    // come very near the crest: the sample peak reads +0.04 too.
    GeneratedAudioFile over (
        48000.0, 2, 48000 * 5, [overAmplitude] (int channel, juce::int64 i)
        { return (float)((channel == 0 ? overAmplitude : 0.5) * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * (double)i / 48000.0)); },
        true, "over.wav");
    const auto summary = runTool ("--summary --preset ebu-r128 " + quotedPath (over), cache.folder);
    EXPECT_TRUE (summary.out.contains ("max true peak:        +0.04 dBTP at ")) << summary.out;
    // The summary numbers channels from 1, while the JSON below gives the same channel as 0.
    EXPECT_TRUE (summary.out.contains (", channel 1\n")) << summary.out;
    EXPECT_TRUE (summary.out.contains ("max sample peak:      +0.04 dBFS")) << summary.out;
    EXPECT_TRUE (summary.out.contains ("channel true peaks:   +0.04, -6.02 dBTP")) << summary.out;
    EXPECT_TRUE (summary.out.contains ("verdict:              fail (integrated, true_peak)")) << summary.out;
    // The peak limit less the true peak: −1 − 0.04 = −1.04 dB.
    EXPECT_TRUE (summary.out.contains ("max gain:             -1.04 dB")) << summary.out;
    const auto json = juce::JSON::parse (parsedByPython (runTool ("--json " + quotedPath (over), cache.folder).outBytes)[0]);
    EXPECT_EQ ((int)json["max_true_peak_channel"], 0);
    // The tone passes a crest almost ten thousand times in 5 s, with an overflow at each, but the
    // list holds just the first ten times.
    ASSERT_EQ (json["first_overflow_times_s"].size(), 10);
    juce::int64 firstOver = 0;
    // Finds the first sample above 0.9999 by computing the signal again. The phase advances 7.48°
    // a sample: sample 11, at 82.3°, reaches 0.9955, and sample 12, at 89.7°, goes over, so the
    // first overflow lies at 12 / 48000 = 0.00025 s.
    while (!(std::abs ((float)(overAmplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * (double)firstOver / 48000.0))) > 0.9999f))
        ++firstOver;
    EXPECT_NEAR ((double)json["first_overflow_times_s"][0], (double)firstOver / 48000.0, 0.0006);
}

TEST (OrvaneValidateLoudness, LayoutsAreWeightedByTheirChannelsRoles)
{
    TemporaryFolder cache, work;
    // A 1 kHz tone of 0.1 in one channel: in a front or height channel −23.0 LUFS (as in L), in a
    // surround 10·log10 (1.41) = 1.49 dB more, in the LFE nothing at all. ffmpeg's ebur128 filter
    // weighs these channels the same way (it gives top back channels 1.41, so none is used here).
    struct Case
    {
        const char* layout;
        int channels, toneChannel;
        const char* name;
        // Empty where the tone is in a channel that does not count towards loudness, so that null
        // is expected rather than a number.
        std::optional<double> lufs;
    };
    // (EBU Tech 3341: the tone at −23 dBFS in both channels of a stereo file reads −23 LUFS.)
    const double front = -23.0 + 20.0 * std::log10 (0.1 / amplitudeOf (-23.0)) - 10.0 * std::log10 (2.0), surround = front + 10.0 * std::log10 (1.41);
    // With the tone's peak at 0.1, or −20 dBFS, front comes to −23 + 3 − 3.01 = −23.01 LUFS, the
    // 3.01 dB being one channel's share of two. A surround then reads about −21.52.
    const Case cases[] = {
        {"7.1", 8, 0, "7.1", front},
        {"7.1", 8, 3, "7.1", std::nullopt},                                  // LFE
        {"7.1", 8, 4, "7.1", surround},                                      // back left
        {"7.1", 8, 7, "7.1", surround},                                      // side right
        {"FL+FR+FC+LFE+BL+BR+SL+SR+TFL+TFR+TBL+TBR", 12, 8, "7.1.4", front}, // top front left
        {"FL+FR+FC+LFE+BL+BR+SL+SR+TFL+TFR+TBL+TBR", 12, 6, "7.1.4", surround},
        {"4.0", 4, 3, "4.0", surround}, // back centre
        {"6.1", 7, 4, "6.1", surround}, // back centre
        {"6.1", 7, 2, "6.1", front},    // centre
        {"5.0", 5, 4, "5.0", surround},
    };
    for (const auto& c : cases)
    {
        juce::StringArray expressions;
        // aevalsrc takes one expression per channel, separated by "|", and the layout names which
        // speaker each stands for. Silence in the others leaves the weight of a single channel to
        // decide the result.
        for (int channel = 0; channel < c.channels; ++channel)
            expressions.add (channel == c.toneChannel ? "0.1*sin(2*PI*1000*t)" : "0");
        const auto file = work.folder.getChildFile ("layout.wav");
        ASSERT_TRUE (ffmpeg (work.folder, "-f lavfi -i \"aevalsrc=" + expressions.joinIntoString ("|") + ":s=48000:d=5:c=" + c.layout + "\" -c:a pcm_s24le layout.wav"));
        const auto run = runTool ("--json " + file.getFullPathName().quoted(), cache.folder);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto o = juce::JSON::parse (parsedByPython (run.outBytes)[0]);
        EXPECT_EQ (o["layout"].toString(), c.name) << c.layout;
        EXPECT_EQ ((int)o["channels"], c.channels);
        if (!c.lufs)
        {
            // There is no number to compare with ffmpeg's in this case, so the loop goes on with
            // the next layout.
            EXPECT_TRUE (o["integrated_lufs"].isVoid()) << c.layout << " " << c.toneChannel;
            continue;
        }
        EXPECT_NEAR ((double)o["integrated_lufs"], *c.lufs, 0.02) << c.layout << " " << c.toneChannel;

        // ffmpeg's own reading, one decimal.
        const auto reading = work.folder.getChildFile ("ebur128.txt");
        // The filter prints its report as log text on standard error. The ffmpeg helper lowers the
        // log level to errors and would suppress it, so the command is written out here.
        std::system (("cd " + work.folder.getFullPathName().quoted() + " && ffmpeg -nostdin -hide_banner -nostats -i layout.wav -af ebur128 -f null - 2> ebur128.txt").toRawUTF8());
        // Integrated values also appear in the running log; starting from the last heading picks
        // the final summary.
        const auto summary = reading.loadFileAsString().fromLastOccurrenceOf ("Integrated loudness:", false, false);
        // Rounding to one decimal can be off by 0.05; the remaining 0.001 allows for the
        // arithmetic of the comparison.
        EXPECT_NEAR (summary.fromFirstOccurrenceOf ("I:", false, false).trim().getDoubleValue(), (double)o["integrated_lufs"], 0.051) << c.layout << " " << c.toneChannel;
    }
}

// Covers the ways of naming input other than by file path: a folder searched recursively, a list
// on standard input, and audio on standard input.
TEST (OrvaneValidateLoudness, FoldersListsAndStandardInputAreMeasured)
{
    TemporaryFolder cache, work;
    const auto& folder = work.folder;
    ASSERT_TRUE (makeProgramme (folder));
    // A nested folder: audio found by content (an MP3 named .bin), a text file and a FIFO left alone.
    const auto library = folder.getChildFile ("library");
    library.getChildFile ("b/c").createDirectory();
    ASSERT_TRUE (folder.getChildFile ("programme.wav").copyFileTo (library.getChildFile ("b/one.wav")));
    // ffmpeg normally takes the container from the extension; .bin names none, hence -f mp3.
    ASSERT_TRUE (ffmpeg (folder, "-i programme.wav -c:a libmp3lame -f mp3 library/b/c/two.bin"));
    library.getChildFile ("a-notes.txt").replaceWithText ("not audio");
    ASSERT_EQ (std::system (("mkfifo " + library.getChildFile ("b/fifo.wav").getFullPathName().quoted()).toRawUTF8()), 0);

    const auto walked = runTool ("--json " + library.getFullPathName().quoted(), cache.folder);
    EXPECT_EQ (walked.exitCode, 0) << walked.err;
    // Files found while walking a folder are treated more gently than those named as arguments:
    // the text file is counted in a note and the run still exits with 0. The FIFO is not part of
    // that count.
    EXPECT_TRUE (walked.err.contains ("1 file that is not audio left out")) << walked.err;
    const auto lines = parsedByPython (walked.outBytes);
    ASSERT_EQ (lines.size(), 2) << walked.out;
    EXPECT_TRUE (juce::JSON::parse (lines[0])["file"].toString().endsWith ("library/b/c/two.bin")); // path order
    EXPECT_TRUE (juce::JSON::parse (lines[1])["file"].toString().endsWith ("library/b/one.wav"));

    // --files-from - reads the list from standard input; - reads the audio itself from it.
    const auto wav = folder.getChildFile ("programme.wav").getFullPathName();
    // The empty line in the middle must be skipped, as two results are expected for the two paths.
    // Paths stand one to a line and are not quoted, since no shell reads them.
    folder.getChildFile ("list.txt").replaceWithText (wav + "\n\n" + library.getFullPathName() + "/b/c/two.bin\n");
    const auto tool = juce::String (ORVANE_VALIDATE_PATH).quoted() + " --json ";
    const auto environment = "XDG_CACHE_HOME=" + cache.folder.getFullPathName().quoted() + " ";
    // Stands in for runTool, which ties standard input to /dev/null. It checks the exit code with
    // EXPECT_EQ because GoogleTest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    const auto run = [&] (const juce::String& command)
    {
        const auto out = folder.getChildFile ("out.jsonl");
        const int status = std::system ((environment + command + " > " + out.getFullPathName().quoted()).toRawUTF8());
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 0) << command;
        juce::MemoryBlock bytes;
        out.loadFileAsData (bytes);
        return parsedByPython (bytes);
    };
    const auto listed = run (tool + "--files-from - < " + folder.getChildFile ("list.txt").getFullPathName().quoted());
    ASSERT_EQ (listed.size(), 2);
    const auto piped = run (tool + "- < " + wav.quoted());
    ASSERT_EQ (piped.size(), 1);
    const auto direct = juce::JSON::parse (listed[0]), fromPipe = juce::JSON::parse (piped[0]);
    EXPECT_EQ (fromPipe["file"].toString(), "-");
    // Compared exactly: the same audio read through a pipe or by its path must print the same
    // figures.
    for (const auto* key : {"seconds", "integrated_lufs", "max_true_peak_dbtp", "loudness_range_lu"})
        EXPECT_EQ ((double)fromPipe[key], (double)direct[key]) << key;

    // Standard input is read once only.
    EXPECT_EQ (runTool ("--json --files-from - -", cache.folder).exitCode, 2);
}

//==============================================================================
namespace
{
/** Integrated loudness and loudness range of programmes taken together, by libebur128: one state a
    programme, pooled by ebur128_loudness_global_multiple and ebur128_loudness_range_multiple. */
std::pair<double, double> libebur128Album (const std::vector<std::vector<std::vector<float>>>& programmes, const std::vector<double>& rates)
{
    // The states have to stay alive until both pooled results are computed, because the blocks to
    // be gated together are held in them.
    std::vector<ebur128_state*> states;
    for (size_t p = 0; p < programmes.size(); ++p)
    {
        const auto& channels = programmes[p];
        auto* state = ebur128_init ((unsigned)channels.size(), (unsigned long)rates[p], EBUR128_MODE_I | EBUR128_MODE_LRA);
        std::vector<float> interleaved;
        // libebur128 takes interleaved samples: the first of each channel, then the second of
        // each, and so on. The channels of a programme must therefore be of equal length.
        for (size_t i = 0; i < channels[0].size(); ++i)
            for (const auto& channel : channels)
                interleaved.push_back (channel[i]);
        // The count is in frames, not in single samples, so it is the length of one channel.
        ebur128_add_frames_float (state, interleaved.data(), channels[0].size());
        states.push_back (state);
    }
    double integrated = 0.0, range = 0.0;
    ebur128_loudness_global_multiple (states.data(), states.size(), &integrated);
    ebur128_loudness_range_multiple (states.data(), states.size(), &range);
    for (auto* state : states)
        ebur128_destroy (&state);
    return {integrated, range};
}
} // namespace

// Compares the tool's album figures with libebur128 on the same samples, then checks that peaks
// and overflows are timed along the files joined end to end, and that one unmeasured file leaves
// the album without a loudness.
TEST (OrvaneValidateLoudness, AlbumPoolsTheBlocksOfAllFilesAsLibebur128Does)
{
    TemporaryFolder cache;
    // Three files of different rates and channels. The second's first 3 s at −40 dBFS pass its own
    // relative gate (10 LU under its mean) but not the album's, so a mean of the files' loudness,
    // or the files gated one by one, reads otherwise than the pooled gating blocks.
    const auto tone = [] (double frequency, double rate, double dbfs, juce::int64 from, juce::int64 to)
    {
        // Returns the tone within [from, to) and silence outside it, so stretches of different
        // level can be added up. The values are captured by copy because the function outlives the
        // call that made it.
        return [=] (juce::int64 i)
        { return i >= from && i < to ? (float)(amplitudeOf (dbfs) * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double)i / rate)) : 0.0f; };
    };
    struct Programme
    {
        double rate;
        int channels;
        juce::int64 frames;
        std::function<float (int, juce::int64)> signal;
    };
    const auto a1 = tone (1000.0, 48000.0, -14.0, 0, 48000 * 6), a2 = tone (300.0, 48000.0, -20.0, 0, 48000 * 6);
    // The second file holds 3 s at −40, 3 s at −33 and 3 s of silence. Its own mean is near −35
    // LUFS, so its gate near −45 lets the −40 part through. The album, led by the louder first
    // file, has its gate near −30, and both parts drop out.
    const auto b1 = tone (700.0, 48000.0, -40.0, 0, 48000 * 3), b2 = tone (700.0, 48000.0, -33.0, 48000 * 3, 48000 * 6);
    const auto c1 = tone (2000.0, 44100.0, -24.0, 0, 44100 * 5);
    const std::vector<Programme> programmes = {
        {48000.0, 2, 48000 * 6, [=] (int c, juce::int64 i)
         { return c == 0 ? a1 (i) : a2 (i); }},
        {48000.0, 2, 48000 * 9, [=] (int, juce::int64 i)
         { return b1 (i) + b2 (i); }},
        // One full-scale sample at 0.5 s: the album's overflow and its largest peak.
        {44100.0, 1, 44100 * 5, [=] (int, juce::int64 i)
         { return i == 22050 ? 1.0f : c1 (i); }},
    };
    std::vector<std::unique_ptr<GeneratedAudioFile>> files;
    std::vector<std::vector<std::vector<float>>> samples;
    std::vector<double> rates;
    juce::String arguments;
    for (size_t p = 0; p < programmes.size(); ++p)
    {
        const auto& programme = programmes[p];
        files.push_back (std::make_unique<GeneratedAudioFile> (programme.rate, programme.channels, programme.frames, programme.signal, true, "track" + juce::String ((int)p) + ".wav"));
        arguments << " " << quotedPath (*files.back());
        // The samples are computed again from the same functions that filled the files, so
        // libebur128 gets its input without going through the tool's file reading.
        samples.emplace_back ((size_t)programme.channels, std::vector<float> ((size_t)programme.frames));
        for (int c = 0; c < programme.channels; ++c)
            for (juce::int64 i = 0; i < programme.frames; ++i)
                samples.back()[(size_t)c][(size_t)i] = programme.signal (c, i);
        rates.push_back (programme.rate);
    }
    const auto [integrated, range] = libebur128Album (samples, rates);

    const auto run = runTool ("--json --album --preset ebu-r128" + arguments, cache.folder);
    // The album fails the preset's limits, as checked below, yet the exit code is 0 because
    // --fail-on-violation is not given.
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto lines = parsedByPython (run.outBytes);
    // Three lines for the files in order, then one for the album, which is why its index is 3.
    ASSERT_EQ (lines.size(), 4) << run.out;
    const auto album = juce::JSON::parse (lines[3]);
    EXPECT_TRUE (album["file"].isVoid()) << lines[3];
    EXPECT_TRUE ((bool)album["album"]);
    EXPECT_FALSE ((bool)juce::JSON::parse (lines[0])["album"]);
    EXPECT_NEAR ((double)album["integrated_lufs"], integrated, 0.02);
    EXPECT_NEAR ((double)album["loudness_range_lu"], range, 0.1);
    EXPECT_NEAR ((double)album["gain_to_target_db"], -23.0 - integrated, 0.02);
    EXPECT_NEAR ((double)album["seconds"], 6.0 + 9.0 + 5.0, 1e-9);
    EXPECT_TRUE (album["sample_rate"].isVoid() && album["channels"].isVoid() && album["layout"].isVoid()); // they differ
    EXPECT_NEAR ((double)album["max_true_peak_dbtp"], 0.0, 0.01);
    // The full-scale sample is at 22050 / 44100 = 0.5 s of the third file, behind 6 s and 9 s of
    // the first two: 15.5 s.
    EXPECT_NEAR ((double)album["max_true_peak_time_s"], 15.5, 0.001); // counted from the start of the first file
    EXPECT_EQ ((int)album["overflows"], 1);
    EXPECT_NEAR ((double)album["first_overflow_times_s"][0], 15.5, 1e-6);
    // The album's largest momentary loudness is that of its loudest file, the first.
    EXPECT_NEAR ((double)album["max_momentary_lufs"], (double)juce::JSON::parse (lines[0])["max_momentary_lufs"], 1e-9);
    EXPECT_FALSE ((bool)album["verdict"]["pass"]);

    // The summary ends in the album's block; a file that cannot be measured leaves no album loudness.
    const auto summary = runTool ("--summary --album" + arguments, cache.folder);
    EXPECT_TRUE (summary.out.contains ("\n\nalbum (all files together)\n  format:               3 files, mixed rates, mixed channels, 20.000 s\n")) << summary.out;
    const auto missing = files[0]->getFolder().getChildFile ("missing.wav").getFullPathName().quoted();
    const auto failed = runTool ("--json --album " + quotedPath (*files[0]) + " " + missing, cache.folder);
    EXPECT_EQ (failed.exitCode, 3);
    // Two lines for the files, the missing one included, then the album at index 2.
    const auto failedAlbum = juce::JSON::parse (parsedByPython (failed.outBytes)[2]);
    EXPECT_TRUE ((bool)failedAlbum["album"]);
    EXPECT_TRUE (failedAlbum["integrated_lufs"].isVoid());
    EXPECT_EQ (failedAlbum["error"].toString(), "1 of 2 files not measured, so the album's loudness is not known");
}

// Splitting one long file among threads must leave no trace in the output. Runs with one and with
// eight jobs are compared as text for a WAV, an AIFF, a FLAC and a WAV on standard input.
TEST (OrvaneValidateLoudness, OneFileOnManyThreadsReadsAsOnOne)
{
    // 40 s: read by offset (WAV, big-endian AIFF) in up to 16 pieces, or decoded (FLAC, standard
    // input) into pieces of about 11 s handed to the workers; every value and time as on one thread.
    TemporaryFolder cache, work;
    const auto& folder = work.folder;
    // The gain moves between 0.05 and 0.65 and returns to its minimum every 4.5 s, so loudness
    // differs along the file and a piece joined at the wrong place could show in the maxima, their
    // times or the loudness range.
    ASSERT_TRUE (ffmpeg (folder, "-f lavfi -i \"anoisesrc=c=pink:r=48000:a=0.4:seed=3:d=40[a];anoisesrc=c=pink:r=48000:a=0.4:seed=4:d=40[b];"
                                 "[a][b]amerge=inputs=2,volume='0.05+0.6*abs(sin(2*PI*t/9))':eval=frame\" -c:a pcm_s24le programme.wav"));
    ASSERT_TRUE (ffmpeg (folder, "-i programme.wav -c:a pcm_s16be programme.aiff"));
    ASSERT_TRUE (ffmpeg (folder, "-i programme.wav programme.flac"));

    for (const auto* name : {"programme.wav", "programme.aiff", "programme.flac"})
    {
        const auto file = folder.getChildFile (name).getFullPathName().quoted();
        const auto one = runTool ("--json --jobs 1 " + file, cache.folder);
        const auto many = runTool ("--json --jobs 8 " + file, cache.folder);
        ASSERT_EQ (one.exitCode, 0) << one.err;
        EXPECT_EQ (many.exitCode, 0) << many.err;
        EXPECT_EQ (many.out, one.out) << name;
        EXPECT_TRUE (one.out.contains ("\"seconds\": 40.000")) << one.out;
    }

    const auto environment = "XDG_CACHE_HOME=" + cache.folder.getFullPathName().quoted() + " ";
    // Runs the tool with the WAV on standard input, which runTool cannot offer. The output file is
    // reused, so its text is loaded and returned before the next call overwrites it.
    const auto piped = [&] (int jobs)
    {
        const auto out = folder.getChildFile ("piped.jsonl");
        const auto command = environment + juce::String (ORVANE_VALIDATE_PATH).quoted() + " --json --jobs " + juce::String (jobs) + " - < " + folder.getChildFile ("programme.wav").getFullPathName().quoted() + " > " + out.getFullPathName().quoted();
        EXPECT_EQ (std::system (command.toRawUTF8()), 0);
        return out.loadFileAsString();
    };
    const auto pipedOne = piped (1);
    EXPECT_EQ (piped (8), pipedOne);
    // Compared from the sample rate on, leaving out the two keys before it: the file is "-" in one
    // output and a path in the other, and its size in bytes comes next. The measured values that
    // follow must be identical.
    EXPECT_EQ (pipedOne.fromFirstOccurrenceOf ("\"sample_rate\"", true, false),
               runTool ("--json --jobs 1 " + folder.getChildFile ("programme.wav").getFullPathName().quoted(), cache.folder).out.fromFirstOccurrenceOf ("\"sample_rate\"", true, false));
}

TEST (OrvaneValidateLoudness, ManyChannelsFromStandardInputEndingJustAfterAPieceReadAsTheFile)
{
    // 24 channels at 96 kHz from standard input are decoded into short pieces (a million samples a
    // piece: 2^20 / 24 frames, rounded down to 100 ms blocks, or four pre-rolls if longer). The file
    // ends 100 frames after the third piece, within the true-peak chunk that piece reads past its end:
    // the last piece, of those 100 frames, takes its pre-roll from the third piece's buffer.
    constexpr double rate = 96000.0;
    constexpr int channels = 24;
    const long long block = 9600;
    const long long pieceFrames = std::max ((1LL << 20) / channels, 4 * quarn::loudness::LoudnessPiece::preRollFrames (rate)) / block * block;
    const GeneratedAudioFile file (rate, channels, 3 * pieceFrames + 100, [] (int channel, juce::int64 sample)
                                   { return (float)(0.5 * std::sin (0.001 * (double)((channel + 1) * sample)) * (0.6 + 0.4 * std::sin (1.0e-5 * (double)sample))); });
    TemporaryFolder cache;
    const auto byOffset = runTool ("--json " + quotedPath (file), cache.folder);
    ASSERT_EQ (byOffset.exitCode, 0) << byOffset.err;
    for (const int jobs : {1, 8})
    {
        const auto out = file.getFolder().getChildFile ("piped.jsonl");
        const auto command = "XDG_CACHE_HOME=" + cache.folder.getFullPathName().quoted() + " " + juce::String (ORVANE_VALIDATE_PATH).quoted() + " --json --jobs " + juce::String (jobs) + " - < " + quotedPath (file) + " > " + out.getFullPathName().quoted();
        EXPECT_EQ (std::system (command.toRawUTF8()), 0) << jobs << " jobs";
        EXPECT_EQ (out.loadFileAsString().fromFirstOccurrenceOf ("\"sample_rate\"", true, false), byOffset.out.fromFirstOccurrenceOf ("\"sample_rate\"", true, false)) << jobs << " jobs";
    }
}
