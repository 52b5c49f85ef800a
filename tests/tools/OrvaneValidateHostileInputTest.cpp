// orvane-validate over what a hostile or careless user hands it. WAV headers made to mislead a
// reader, in every mode: each file is measured for exactly the 0.100 s of audio it holds or refused
// with its name and a reason, within seconds, and no input is changed. Output paths for the plot and
// the snapshot that name an input, a file that is no image, or a planted link: refused (exit 2) or
// written without following the link, never changing anything but the PNG. The validation report keeps the framework's readers, behind our checks, so
// its verdict is fixed; the loudness modes may decode with another reader, which may refuse a layout
// the report plays, but never reports a length other than the one the file holds.
#include <gtest/gtest.h>

#include "SpawnedTool.h"
#include "support/ValidationAudioFileFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace Fixtures = ValidationAudioFileFixtures;

struct Run
{
    int exitCode = -1;
    juce::String out, err;
    juce::MemoryBlock outBytes; // standard output as written
};

Run runValidate (const juce::File& folder, const juce::String& arguments)
{
    const auto out = folder.getChildFile ("stdout.txt"), err = folder.getChildFile ("stderr.txt");
    // A hang ends after 60 s as exit status 124.
    const auto command = "cd " + folder.getFullPathName().quoted() + " && timeout -k 5 60 " + juce::String (ORVANE_VALIDATE_PATH).quoted() + " " + arguments + " > stdout.txt 2> stderr.txt < /dev/null";
    const int status = std::system (command.toRawUTF8());
    Run run;
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.out = out.loadFileAsString();
    run.err = err.loadFileAsString();
    out.loadFileAsData (run.outBytes);
    out.deleteFile();
    err.deleteFile();
    return run;
}

/** For each JSON line of the output, decoded as strict UTF-8 by Python and parsed by its strict
    reader: the bytes file_bytes stands for (urllib's percent-decoding), in hex, a tab and the file
    key. Empty when Python refuses any line. */
juce::StringArray strictJsonNames (const juce::File& folder, const juce::MemoryBlock& output)
{
    const auto lines = folder.getChildFile ("lines.jsonl"), script = folder.getChildFile ("names.py"), names = folder.getChildFile ("names.txt");
    lines.replaceWithData (output.getData(), output.getSize());
    script.replaceWithText ("import json, sys, urllib.parse\n"
                            "def refuse(name): raise ValueError(name)\n"
                            "out = open(sys.argv[2], 'w', encoding='utf-8')\n"
                            "for line in open(sys.argv[1], 'rb'):\n"
                            "    value = json.loads(line.decode('utf-8', 'strict'), parse_constant=refuse)\n"
                            "    out.write(urllib.parse.unquote_to_bytes(value['file_bytes']).hex() + '\\t' + value['file'] + '\\n')\n");
    const auto command = "python3 " + script.getFullPathName().quoted() + " " + lines.getFullPathName().quoted() + " " + names.getFullPathName().quoted();
    const bool parsed = std::system (command.toRawUTF8()) == 0;
    const auto result = parsed ? juce::StringArray::fromLines (names.loadFileAsString().trimEnd()) : juce::StringArray();
    for (const auto& file : {lines, script, names})
        file.deleteFile();
    return result;
}

/** Writes bytes to a file named by bytes (relative to folder), which the framework's names cannot hold. */
bool writeByName (const juce::File& folder, const std::string& name, const juce::MemoryBlock& bytes)
{
    FILE* file = std::fopen ((folder.getFullPathName().toStdString() + "/" + name).c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite (bytes.getData(), 1, bytes.getSize(), file) == bytes.getSize();
    return std::fclose (file) == 0 && written;
}

juce::String hexOf (const std::string& bytes)
{
    return juce::String::toHexString (bytes.data(), (int)bytes.size(), 0).toLowerCase();
}

struct HeaderCase
{
    const char* name;
    juce::MemoryBlock bytes;
    const char* refusal; // in the report's error message; null: the report plays it
};

std::vector<HeaderCase> hostileHeaders()
{
    using Fixtures::Chunk;
    const auto audio = Fixtures::pcm16 (2, 4800, 0.5);
    const auto format = Fixtures::wavFormat (1, 2, 48000, 16);
    constexpr juce::int64 huge = (juce::int64)1 << 62;
    return {
        {"data-before-format", Fixtures::chunkFile ("RIFF", "WAVE", {{"data", audio}, {"fmt ", format}}), nullptr},
        {"streamed", Fixtures::chunkFile ("RIFF", "WAVE", {{"fmt ", format}, {"data", audio, 0}}, 0), nullptr},
        {"rf64-claims-2e62", Fixtures::chunkFile ("RF64", "WAVE", {{"ds64", Fixtures::ds64 (huge, huge, huge / 4)}, {"fmt ", format}, {"data", audio, 0xffffffff}}, 0xffffffff), nullptr},
        {"wide-frames", Fixtures::chunkFile ("RIFF", "WAVE", {{"fmt ", Fixtures::wavFormat (1, 3000, 48000, 16)}, {"data", audio}}), "3000 channels"},
        {"float-tag-16-bit", Fixtures::wav (3, 16, 2, 48000, 4800, 4800, 0.5), "16-bit float"},
        {"bext-claims-4GB", Fixtures::chunkFile ("RIFF", "WAVE", {{"fmt ", format}, {"bext", juce::MemoryBlock (16, true), 0xfffffff0}, {"data", audio}}), "\"bext\" chunk claims 4294967280 bytes"},
        {"no-frames", Fixtures::wav (1, 16, 2, 48000, 4800, 0, 0.0), "holds no audio"},
    };
}
} // namespace

TEST (OrvaneValidateHostileInput, EveryModeMeasuresWhatAHostileHeaderHoldsOrRefusesItAndChangesNoInput)
{
    const juce::TemporaryFile scratchFolder;
    const auto folder = scratchFolder.getFile();
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& c : hostileHeaders())
    {
        const auto name = juce::String (c.name) + ".wav";
        const auto input = folder.getChildFile (name);
        ASSERT_TRUE (input.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        // The validation report, in both forms and with a snapshot: the framework's reader.
        for (const juce::String mode : {"", "--csv", "--snapshot snapshot.png"})
        {
            const auto run = runValidate (folder, mode + " " + name);
            if (c.refusal != nullptr)
            {
                EXPECT_EQ (run.exitCode, 4) << c.name << " " << mode << ": " << run.err;
                EXPECT_TRUE (run.err.contains (name) && run.err.contains (c.refusal)) << c.name << " " << mode << ": " << run.err;
                EXPECT_FALSE (folder.getChildFile ("snapshot.png").exists()) << c.name;
            }
            else
            {
                EXPECT_EQ (run.exitCode, 0) << c.name << " " << mode << ": " << run.err;
                if (mode.startsWith ("--snapshot"))
                    EXPECT_TRUE (folder.getChildFile ("snapshot.png").existsAsFile()) << c.name;
            }
            folder.getChildFile ("snapshot.png").deleteFile();
        }

        // The loudness modes and the plot: 0.100 s measured, or a refusal that names the file.
        for (const juce::String mode : {"--summary", "--json", "--summary --plot plot.png"})
        {
            const auto run = runValidate (folder, mode + " " + name);
            ASSERT_NE (run.exitCode, 124) << c.name << " " << mode << " hangs";
            if (run.exitCode == 0)
            {
                EXPECT_EQ (c.refusal, nullptr) << c.name << " " << mode << " measured a file the report refuses: " << run.out;
                EXPECT_TRUE (run.out.contains (mode == "--json" ? "\"seconds\": 0.100," : "2 channels, 0.100 s")) << c.name << " " << mode << ": " << run.out;
            }
            else
            {
                EXPECT_TRUE (run.err.contains (name) || run.out.contains (name)) << c.name << " " << mode << ": " << run.err;
            }
            folder.getChildFile ("plot.png").deleteFile();
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (input.loadFileAsData (after));
        EXPECT_EQ (after, c.bytes) << c.name << " was changed";
        input.deleteFile();
    }
    juce::Array<juce::File> left;
    folder.findChildFiles (left, juce::File::findFilesAndDirectories, false);
    EXPECT_TRUE (left.isEmpty()) << left[0].getFullPathName();
    folder.deleteRecursively();
}

// FLAC frames of fewer channels than the stream declares, from the first frame or the third on: the
// report refuses the first file and stops the second where its decodable frames end, with an error
// (exit 4), never a report of silence for the rest; the loudness modes decode with another reader and
// either measure or refuse with the file's name, but neither hangs nor crashes.
TEST (OrvaneValidateHostileInput, FlacFramesUnlikeTheirStreamAreRefusedWhereTheyStart)
{
    const juce::TemporaryFile scratchFolder;
    const auto folder = scratchFolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const struct
    {
        const char* name;
        int firstMono; // of 12 frames of 1024
        const char* message;
    } cases[] = {
        {"mono-from-start.flac", 0, "first frame does not match its stream information (2 channels of 16 bits)"},
        {"mono-later.flac", 10, "cannot be decoded to its end"},
    };
    for (const auto& c : cases)
    {
        const auto bytes = Fixtures::flacWithMonoFramesFrom (c.firstMono, 12);
        ASSERT_TRUE (folder.getChildFile (c.name).replaceWithData (bytes.getData(), bytes.getSize()));
        for (const juce::String mode : {"", "--csv"})
        {
            const auto run = runValidate (folder, mode + " " + c.name);
            EXPECT_EQ (run.exitCode, 4) << c.name << " " << mode << ": " << run.err;
            EXPECT_TRUE (run.err.contains (c.name) && run.err.contains (c.message)) << c.name << " " << mode << ": " << run.err;
        }
        if (c.firstMono > 0)
        {
            // Frames before the damaged one are reported (the reader decodes pieces of up to 8192),
            // then the error line, and no tail of silence follows: the last report is before 0.213 s.
            const auto run = runValidate (folder, c.name);
            EXPECT_TRUE (run.out.contains ("[Validation - 00:00.160] K-20 peak (ch. 1):")) << run.out;
            EXPECT_TRUE (run.out.contains ("ERROR: the file cannot be decoded on from here")) << run.out;
            EXPECT_FALSE (run.out.contains ("[Validation - 00:00.2") || run.out.contains ("+790")) << run.out;
        }
        for (const juce::String mode : {"--summary", "--json"})
        {
            const auto run = runValidate (folder, mode + " " + c.name);
            EXPECT_TRUE (run.exitCode >= 0 && run.exitCode <= 6) << c.name << " " << mode << ": " << run.exitCode << " " << run.err;
            if (run.exitCode != 0)
                EXPECT_TRUE (run.err.contains (c.name)) << c.name << " " << mode << ": " << run.err;
        }
        juce::MemoryBlock after;
        ASSERT_TRUE (folder.getChildFile (c.name).loadFileAsData (after));
        EXPECT_EQ (after, bytes) << c.name << " was changed";
    }
    folder.deleteRecursively();
}

TEST (OrvaneValidateHostileInput, OutputsNeverReplaceAnInputOrAFileThatIsNoImageNorFollowAPlantedLink)
{
    const juce::TemporaryFile scratchFolder;
    const auto folder = scratchFolder.getFile();
    ASSERT_TRUE (folder.getChildFile ("other").createDirectory());
    const auto audio = Fixtures::wav (1, 16, 2, 48000, 4800, 4800, 0.25);
    for (const auto* name : {"m1.wav", "m2.wav", "other/m1.wav"})
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (audio.getData(), audio.getSize()));
    folder.getChildFile ("notes.txt").replaceWithText ("not an image");
    folder.getChildFile ("victim.txt").replaceWithText ("keep me");
    ASSERT_EQ (::link (folder.getChildFile ("m1.wav").getFullPathName().toRawUTF8(), folder.getChildFile ("hard.png").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("m1.wav", folder.getChildFile ("soft.png").getFullPathName().toRawUTF8()), 0);
    const auto unchanged = [&folder]
    {
        juce::StringArray contents;
        for (const auto* name : {"m1.wav", "m2.wav", "other/m1.wav", "notes.txt", "victim.txt"})
            contents.add (juce::String (folder.getChildFile (name).getSize()) + " " + juce::String (folder.getChildFile (name).hashCode64()) + " " + folder.getChildFile (name).loadFileAsString().substring (0, 16));
        return contents;
    };
    const auto before = unchanged();

    const struct
    {
        const char* name;
        const char* arguments;
        const char* message;
    } refused[] = {
        {"a glob where a folder was meant", "--summary --plot m1.wav m2.wav", "exists and is not a PNG image"},
        {"the plot onto its input", "--summary --plot m1.wav m1.wav", "is the input"},
        {"the plot onto a hard link of its input", "--summary --plot hard.png m1.wav", "is the input"},
        {"the plot onto a symbolic link to its input", "--json --plot soft.png m1.wav", "is the input"},
        {"the plot onto a text file", "--summary --plot notes.txt m1.wav", "exists and is not a PNG image"},
        {"several inputs, a file for the plots", "--summary --plot hard.png m1.wav m2.wav", "is not a folder"},
        {"the snapshot onto the file played", "--snapshot m1.wav m1.wav", "is the input"},
        {"the snapshot onto a link to the file played", "--snapshot soft.png m1.wav", "is the input"},
        {"the snapshot onto a text file", "--snapshot notes.txt m1.wav", "exists and is not a PNG image"},
    };
    for (const auto& c : refused)
    {
        const auto run = runValidate (folder, c.arguments);
        EXPECT_EQ (run.exitCode, 2) << c.name << ": " << run.err;
        EXPECT_TRUE (run.err.contains (c.message)) << c.name << ": " << run.err;
        EXPECT_EQ (unchanged(), before) << c.name;
        EXPECT_FALSE (folder.getChildFile ("m1.png").exists() || folder.getChildFile ("m2.png").exists()) << c.name;
    }

    // Links planted where the output and the old temporary name go: neither is followed, the
    // output becomes a PNG file of its own, the stale temporary is left as it was.
    for (const auto* mode : {"--summary --plot out.png", "--snapshot out.png"})
    {
        ASSERT_EQ (::symlink ("created-through-link.txt", folder.getChildFile ("out.png").getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink ("victim.txt", folder.getChildFile ("out.png.part").getFullPathName().toRawUTF8()), 0);
        const auto run = runValidate (folder, juce::String (mode) + " m1.wav");
        EXPECT_EQ (run.exitCode, 0) << mode << ": " << run.err;
        EXPECT_FALSE (folder.getChildFile ("out.png").isSymbolicLink()) << mode;
        juce::MemoryBlock written;
        folder.getChildFile ("out.png").loadFileAsData (written);
        EXPECT_TRUE (written.getSize() > 8 && std::memcmp (written.getData(), "\x89PNG\r\n\x1a\n", 8) == 0) << mode;
        EXPECT_FALSE (folder.getChildFile ("created-through-link.txt").exists()) << mode;
        EXPECT_TRUE (folder.getChildFile ("out.png.part").isSymbolicLink()) << mode;
        EXPECT_EQ (unchanged(), before) << mode;
        folder.getChildFile ("out.png").deleteFile();
        folder.getChildFile ("out.png.part").deleteFile();
    }
    folder.deleteRecursively();
}

// File names that are not UTF-8 (a Latin-1 e acute, an overlong "/" as C0 AF, a lone continuation
// byte, a folder of such a name) reach the tool as a glob over downloaded files gives them: each is
// opened by its bytes, its JSON line is strict UTF-8 with U+FFFD for each malformed part in "file"
// and the exact bytes in "file_bytes", the text modes show the replacement characters, and a name
// that names nothing is "no such file"; no input is changed.
TEST (OrvaneValidateHostileInput, NamesThatAreNotUtf8AreMeasuredByTheirBytesAndShownLosslessly)
{
    const juce::TemporaryFile scratchFolder;
    const auto folder = scratchFolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto audio = Fixtures::wav (1, 16, 2, 48000, 4800, 4800, 0.25);
    ASSERT_EQ (::mkdir ((folder.getFullPathName().toStdString() + "/dir\xff").c_str(), 0755), 0);
    const struct
    {
        std::string bytes;
        const char* shell; // the name as the shell's printf writes it
        const char* shown;
    } names[] = {
        {"caf\xe9.wav", "caf\\351.wav", "caf\xef\xbf\xbd.wav"},
        {"\xc0\xaf\xc0\xaf.wav", "\\300\\257\\300\\257.wav", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.wav"},
        {"lone\x80.wav", "lone\\200.wav", "lone\xef\xbf\xbd.wav"},
        {"dir\xff/x.wav", "dir\\377", "dir\xef\xbf\xbd/x.wav"},    // the folder, walked
        {"gone\xfe.wav", "gone\\376.wav", "gone\xef\xbf\xbd.wav"}, // no such file
    };
    juce::String arguments;
    for (const auto& name : names)
    {
        if (name.bytes.rfind ("gone", 0) != 0)
            ASSERT_TRUE (writeByName (folder, name.bytes, audio));
        arguments << " \"$(printf '" << name.shell << "')\"";
    }
    const auto shown = [] (const char* utf8)
    { return juce::String::fromUTF8 (utf8); };

    const auto json = runValidate (folder, "--json" + arguments);
    EXPECT_EQ (json.exitCode, 3) << json.err;
    EXPECT_TRUE (json.err.contains (shown (names[4].shown) + ": no such file")) << json.err;
    const auto lines = strictJsonNames (folder, json.outBytes);
    ASSERT_EQ (lines.size(), 5) << json.out;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (lines[i], hexOf (names[i].bytes) + "\t" + shown (names[i].shown)) << i;

    // The same names in a --files-from list, and the text modes.
    std::string list;
    for (const auto& name : names)
        list += name.bytes + "\n";
    ASSERT_TRUE (writeByName (folder, "list.txt", juce::MemoryBlock (list.data(), list.size())));
    const auto listed = runValidate (folder, "--json --files-from list.txt");
    EXPECT_EQ (strictJsonNames (folder, listed.outBytes), lines) << listed.out;
    const auto summary = runValidate (folder, "--summary" + arguments);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (summary.out.contains (shown (names[i].shown) + "\n")) << summary.out;
    const auto report = runValidate (folder, "\"$(printf 'caf\\351.wav')\"");
    EXPECT_EQ (report.exitCode, 0) << report.err;
    EXPECT_TRUE (report.out.contains ("Audio file: \"" + shown (names[0].shown) + "\" (name bytes: caf%E9.wav)")) << report.out;
    const auto plotted = runValidate (folder, "--summary --plot plot.png \"$(printf 'caf\\351.wav')\"");
    EXPECT_EQ (plotted.exitCode, 0) << plotted.err;
    EXPECT_TRUE (folder.getChildFile ("plot.png").existsAsFile());

    for (int i = 0; i < 4; ++i)
    {
        FILE* file = std::fopen ((folder.getFullPathName().toStdString() + "/" + names[i].bytes).c_str(), "rb");
        ASSERT_NE (file, nullptr) << i;
        std::vector<char> after (audio.getSize() + 1);
        EXPECT_EQ (std::fread (after.data(), 1, after.size(), file), audio.getSize()) << i;
        EXPECT_EQ (std::memcmp (after.data(), audio.getData(), audio.getSize()), 0) << i;
        std::fclose (file);
    }
    EXPECT_EQ (std::system (("rm -rf " + folder.getFullPathName().quoted()).toRawUTF8()), 0);
}

namespace
{
/** The state of every entry under folder, by its bytes: names, kinds, sizes and the contents' MD5
    (find and md5sum, which take names as bytes; the captured streams left out). */
juce::MemoryBlock stateOf (const juce::File& folder, const juce::File& into)
{
    const auto command = "cd " + folder.getFullPathName().quoted() + " && { find . ! -name .out ! -name .err -printf '%y %s %p\\n'; find . -type f ! -name .out ! -name .err -exec md5sum {} +; } | LC_ALL=C sort > " + into.getFullPathName().quoted();
    juce::MemoryBlock state;
    if (std::system (command.toRawUTF8()) == 0)
        into.loadFileAsData (state);
    into.deleteFile();
    return state;
}

/** Whether Python decodes the bytes as strict UTF-8 and, for jsonLines, parses every line as a
    JSON object with its strict reader. */
bool strictUtf8 (const juce::File& scratch, const juce::MemoryBlock& bytes, bool jsonLines)
{
    if (bytes.isEmpty())
        return true;
    const auto data = scratch.getChildFile ("stream.bin"), script = scratch.getChildFile ("strict.py");
    data.replaceWithData (bytes.getData(), bytes.getSize());
    script.replaceWithText ("import json, sys\n"
                            "def refuse(name): raise ValueError(name)\n"
                            "text = open(sys.argv[1], 'rb').read().decode('utf-8', 'strict')\n"
                            "if sys.argv[2] == 'json':\n"
                            "    for line in text.splitlines():\n"
                            "        assert isinstance(json.loads(line, parse_constant=refuse), dict)\n");
    const auto command = "python3 " + script.getFullPathName().quoted() + " " + data.getFullPathName().quoted() + (jsonLines ? " json" : " text") + " 2> /dev/null";
    const bool strict = std::system (command.toRawUTF8()) == 0;
    data.deleteFile();
    script.deleteFile();
    return strict;
}
} // namespace

// Both tools over arguments a hostile or careless user gives: names that are not UTF-8 (overlong
// forms, lone continuation bytes, Latin-1), huge and negative numbers, empty strings, a FIFO, a
// folder where a file is meant and a file where a folder is, outputs naming inputs. Each ends with
// its exit status and a message naming what is wrong, in strict UTF-8 on both streams (JSON lines
// too), within the time limit and without a crash, and changes nothing in its folder.
TEST (OrvaneValidateHostileInput, BothToolsRefuseHostileArgumentsWithAReasonAndChangeNothing)
{
    const juce::TemporaryFile scratchFolder, stateScratch;
    const auto folder = scratchFolder.getFile();
    ASSERT_TRUE (folder.createDirectory() && stateScratch.getFile().createDirectory());
    const auto audio = Fixtures::wav (1, 16, 2, 48000, 4800, 4800, 0.25);
    ASSERT_TRUE (folder.getChildFile ("a.wav").replaceWithData (audio.getData(), audio.getSize()));
    ASSERT_TRUE (writeByName (folder, "caf\xe9.wav", audio));
    ASSERT_TRUE (folder.getChildFile ("folder.wav").createDirectory() && folder.getChildFile ("empty").createDirectory());
    ASSERT_EQ (::mkdir ((folder.getFullPathName().toStdString() + "/dir\xff").c_str(), 0755), 0);
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0644), 0);
    folder.getChildFile ("notes.txt").replaceWithText ("not audio");

    const auto fffd = juce::String::fromUTF8 ("\xef\xbf\xbd");
    const struct
    {
        const char* tool;
        std::vector<std::string> arguments;
        int exitCode;
        juce::String message; // in standard error (in standard output for a bundle check)
    } cases[] = {
        {ORVANE_VALIDATE_PATH, {"\xc0\xaf\xc0\xaf"}, 3, fffd + fffd + fffd + fffd + ": no such file"},
        {ORVANE_VALIDATE_PATH, {"--json", "\x80\x80.wav"}, 3, fffd + fffd + ".wav: no such file"},
        {ORVANE_VALIDATE_PATH, {"--summary", "a.wav", "\xed\xa0\x80.wav"}, 3, fffd + fffd + fffd + ".wav: no such file"}, // a surrogate
        {ORVANE_VALIDATE_PATH, {"--\xc0\xaf", "a.wav"}, 2, "unknown option --%C0%AF"},
        {ORVANE_VALIDATE_PATH, {"--mode", "K-\xc0\xaf", "a.wav"}, 2, "--mode K-%C0%AF: not UTF-8 text"},
        {ORVANE_VALIDATE_PATH, {"--snapshot", "caf\xe9.png", "caf\xe9.wav"}, 2, "--snapshot caf%E9.png: not UTF-8 text"},
        {ORVANE_VALIDATE_PATH, {"--block", "99999999999999999999", "a.wav"}, 2, "--block takes a number of samples from 1 to 65536"},
        {ORVANE_VALIDATE_PATH, {"--block", "-512", "a.wav"}, 2, "--block takes a number of samples from 1 to 65536"},
        {ORVANE_VALIDATE_PATH, {"--channel", "4294967297", "a.wav"}, 2, "--channel takes all or a channel number"},
        {ORVANE_VALIDATE_PATH, {"--jobs", "-1", "a.wav", "a.wav"}, 2, "--jobs takes a number of files from 1 up"},
        {ORVANE_VALIDATE_PATH, {"--summary", "--target", "-1e309", "a.wav"}, 2, "--target -1e309: a loudness in LUFS from -60 to 0"},
        {ORVANE_VALIDATE_PATH, {"--summary", "--plot-size", "99999999x99999999", "--plot", "p.png", "a.wav"}, 2, "--plot-size 99999999x99999999"},
        {ORVANE_VALIDATE_PATH, {""}, 2, "an empty name is no FILE"},
        {ORVANE_VALIDATE_PATH, {"--json", "a.wav", ""}, 2, "an empty name is no FILE"},
        {ORVANE_VALIDATE_PATH, {"--mode", "", "a.wav"}, 2, "unknown mode \"\""},
        {ORVANE_VALIDATE_PATH, {"--files-from", ""}, 2, "--files-from needs a FILE"},
        {ORVANE_VALIDATE_PATH, {"--mode"}, 2, "--mode needs a value"},
        {ORVANE_VALIDATE_PATH, {"fifo.wav"}, 3, "fifo.wav: is not a regular file"},
        {ORVANE_VALIDATE_PATH, {"--json", "fifo.wav"}, 3, "fifo.wav: is a FIFO (named pipe), not a regular file"},
        {ORVANE_VALIDATE_PATH, {"--files-from", "fifo.wav"}, 2, "--files-from fifo.wav: not a regular file"},
        {ORVANE_VALIDATE_PATH, {"--files-from", "folder.wav"}, 2, "--files-from folder.wav: not a regular file"},
        {ORVANE_VALIDATE_PATH, {"--snapshot", "folder.wav", "a.wav"}, 2, "is a folder"},
        {ORVANE_VALIDATE_PATH, {"--snapshot", "fifo.wav", "a.wav"}, 2, "--snapshot"},
        {ORVANE_VALIDATE_PATH, {"--summary", "empty"}, 2, "no audio files to measure"},
        {ORVANE_VALIDATE_PATH, {"--snapshot", "notes.txt", "a.wav"}, 2, "exists and is not a PNG image"},
        {ORVANE_VALIDATE_PATH, {"--json", "--plot", "a.wav", "a.wav"}, 2, "is the input"},
        {ORVANE_HOSTCHECK_PATH, {"gone\xff"}, 2, "gone" + fffd + " (name bytes: gone%FF): no such folder"},
        {ORVANE_HOSTCHECK_PATH, {""}, 2, "an empty name is no folder"},
        {ORVANE_HOSTCHECK_PATH, {"a.wav"}, 2, "a.wav: not a folder"},
        {ORVANE_HOSTCHECK_PATH, {"fifo.wav"}, 2, "fifo.wav: not a folder"},
        {ORVANE_HOSTCHECK_PATH, {"empty", "--lv2", "a.wav"}, 2, "a.wav: not a folder"},
        {ORVANE_HOSTCHECK_PATH, {"--\xc0\xaf"}, 2, "unknown option --%C0%AF"},
        {ORVANE_HOSTCHECK_PATH, {"empty", "--lv2"}, 2, "--lv2 needs a folder"},
        // A folder of such a name is checked, and shown by its name and bytes: its bundles are missing.
        {ORVANE_HOSTCHECK_PATH, {"dir\xff"}, 1, "folder dir" + fffd + ": name bytes dir%FF\ndir" + fffd + "/Orvane (Stereo x64).vst3\n  missing"},
    };
    const auto before = stateOf (folder, stateScratch.getFile().getChildFile ("state"));
    ASSERT_FALSE (before.isEmpty());
    for (const auto& c : cases)
    {
        juce::String shownArguments = juce::File (c.tool).getFileName();
        for (const auto& argument : c.arguments)
            shownArguments << " [" << juce::String::fromUTF8 (argument.data(), (int)argument.size()) << "]";
        const auto run = SpawnedTool::run (c.tool, c.arguments, folder);
        EXPECT_EQ (run.exitCode, c.exitCode) << shownArguments << "\n"
                                             << run.err;
        EXPECT_TRUE ((c.exitCode == 1 ? run.out : run.err).contains (c.message)) << shownArguments << "\n"
                                                                                 << run.err << run.out;
        const bool json = std::find (c.arguments.begin(), c.arguments.end(), "--json") != c.arguments.end();
        EXPECT_TRUE (strictUtf8 (stateScratch.getFile(), run.errBytes, false)) << shownArguments << ": standard error is not UTF-8";
        EXPECT_TRUE (strictUtf8 (stateScratch.getFile(), run.outBytes, json)) << shownArguments << ": standard output is not strict UTF-8 (JSON)";
        EXPECT_EQ (stateOf (folder, stateScratch.getFile().getChildFile ("state")), before) << shownArguments << " changed the folder";
    }
    EXPECT_EQ (std::system (("rm -rf " + folder.getFullPathName().quoted()).toRawUTF8()), 0);
}
