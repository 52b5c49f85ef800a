/*
 * Checks how the FFT library's saved planning data, its wisdom, is written, read back, rejected
 * and located. The files live in a temporary folder, and environment changes are undone by a
 * scoped object, so the user's own cache and settings stay as they were. A short true-peak
 * measurement serves both to make the library plan something and to show that planning still works
 * after bad files.
 */
#include <gtest/gtest.h>
#include "quarn/dsp/TruePeakMeter.h"

#include <cstdlib>

using quarn::dsp::FftwRunner;

namespace
{
/** A fresh folder in the temporary directory, deleted with its contents at the end. */
struct TemporaryFolder
{
    // The folder member is initialised before this body runs. It only picks an unused name, so the
    // directory still has to be created here.
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("orvane-wisdom-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
};

/** Sets an environment variable for the life of the object, then restores it. */
struct ScopedEnvironment
{
    ScopedEnvironment (const char* variableName, const char* value) :
        name (variableName)
    {
        // The old value is copied into a string, because the pointer from getenv may no longer
        // hold it once the variable is changed.
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }
    const char* name;
    // Empty means the variable was not set at all, which differs from set to an empty text; the
    // destructor then removes it again.
    std::optional<std::string> previous;
};

// Feeds three chunks of a constant 0.5 through a new meter, so the level to expect is known
// beforehand: 0.5.
float constantTruePeak()
{
    quarn::dsp::TruePeakMeter meter (1, 1024, 8);
    juce::AudioBuffer<float> chunk (1, 1024);
    for (int i = 0; i < 1024; ++i)
        chunk.setSample (0, i, 0.5f);
    for (int k = 0; k < 3; ++k)
        meter.copyFromBuffer (chunk, 1024);
    return meter.getLevel (0);
}
} // namespace

TEST (FftwRunner, WisdomIsWrittenWholeAndReadBack)
{
    TemporaryFolder temporary;
    // Neither cache nor orvane exists yet, so the export has to create the parent folders itself.
    const auto file = temporary.folder.getChildFile ("cache/orvane/fftwf-wisdom");
    constantTruePeak(); // at least one plan in the library's wisdom

    ASSERT_TRUE (FftwRunner::exportWisdom (file));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().startsWith ("orvane fftwf wisdom for "));
    EXPECT_TRUE (file.loadFileAsString().contains ("fftwf_wisdom"));
    // Written beside its place and renamed: nothing else is left in the folder.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts hidden files too, so a temporary file with a leading dot would show up here.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    EXPECT_TRUE (FftwRunner::importWisdom (file));
}

TEST (FftwRunner, CorruptOrForeignWisdomIsIgnoredAndPlansStillWork)
{
    TemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile ("fftwf-wisdom");
    ASSERT_TRUE (FftwRunner::exportWisdom (file));
    const auto header = file.loadFileAsString().upToFirstOccurrenceOf ("\n", false, false);
    const auto wisdom = file.loadFileAsString().fromFirstOccurrenceOf ("\n", false, false);

    // Each content spoils one thing and keeps the rest as exported where it can: the third has
    // intact wisdom, so only its first line can cause the refusal.
    const juce::String contents[] = {
        header + "\n(fftw-3.3.10 fftwf_wisdom #x12345678 (broken",      // cut off
        header + "\n" + wisdom.replace ("fftwf_wisdom", "fftw_wisdom"), // double precision's
        "orvane fftwf wisdom for another processor\n" + wisdom,         // measured elsewhere
        header + "\n\x01\x02 binary garbage",
        {},
    };
    for (const auto& content : contents)
    {
        // The explicit "\n" matters: JUCE would otherwise write "\r\n", and the changed header
        // line could be refused for the wrong reason.
        ASSERT_TRUE (file.replaceWithText (content, false, false, "\n"));
        EXPECT_FALSE (FftwRunner::importWisdom (file)) << content;
    }
    EXPECT_FALSE (FftwRunner::importWisdom (temporary.folder.getChildFile ("missing")));
    EXPECT_FALSE (FftwRunner::importWisdom (temporary.folder)); // a folder

    EXPECT_NEAR (constantTruePeak(), 0.5f, 1e-4f);
}

TEST (FftwRunner, WisdomLivesInTheUsersCacheFolder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    {
        ScopedEnvironment cache ("XDG_CACHE_HOME", "/var/tmp/some cache");
        EXPECT_EQ (FftwRunner::getDefaultWisdomFile().getFullPathName(), "/var/tmp/some cache/orvane/fftwf-wisdom");
    }
    // The cast gives the list one element type, const char*. Unset, empty and relative values all
    // fall back to .cache in the home directory.
    for (const char* ignored : {(const char*)nullptr, "", "relative/cache"})
    {
        ScopedEnvironment cache ("XDG_CACHE_HOME", ignored);
        EXPECT_EQ (FftwRunner::getDefaultWisdomFile(), home.getChildFile (".cache/orvane/fftwf-wisdom")) << (ignored ? ignored : "unset");
    }
}
