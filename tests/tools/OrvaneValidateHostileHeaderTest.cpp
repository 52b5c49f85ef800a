// orvane-validate in every mode over WAV headers made to mislead a reader: each file is measured for
// exactly the 0.100 s of audio it holds or refused with its name and a reason, within seconds, and
// no input is changed. The validation report keeps the framework's readers, behind our checks, so
// its verdict is fixed; the loudness modes may decode with another reader, which may refuse a layout
// the report plays, but never reports a length other than the one the file holds.
#include <gtest/gtest.h>

#include "plugin/validationio/ValidationAudioFileFixtures.h"

#include <cstdlib>
#include <sys/wait.h>

namespace
{
namespace Fixtures = ValidationAudioFileFixtures;

struct Run
{
    int exitCode = -1;
    juce::String out, err;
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
    out.deleteFile();
    err.deleteFile();
    return run;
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

TEST (OrvaneValidateHostileHeader, EveryModeMeasuresWhatTheFileHoldsOrRefusesItAndChangesNoInput)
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
