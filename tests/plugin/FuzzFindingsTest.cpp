// The inputs that once made a fuzz target fail (tests/fuzz/regressions/<target>/), replayed through
// the same code as the target, in every build: they must pass without a crash, hang or failed check.
#include <gtest/gtest.h>

#include "fuzz/AudioFileFuzzInput.h"
#include "fuzz/DefaultSkinFuzzInput.h"
#include "fuzz/Lv2StateFuzzInput.h"
#include "fuzz/PngFuzzInput.h"
#include "fuzz/SkinFuzzInput.h"

namespace
{
/** Calls replay with the bytes of every file in regressions/<target>/; the number of files. */
int replayFindings (const char* target, const std::function<void (const uint8_t*, size_t)>& replay)
{
    int replayed = 0;
    const auto folder = juce::File (ORVANE_TESTS_SOURCE_DIR).getChildFile ("fuzz/regressions").getChildFile (target);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        SCOPED_TRACE (entry.getFile().getFullPathName());
        juce::MemoryBlock input;
        EXPECT_TRUE (entry.getFile().loadFileAsData (input));
        replay (static_cast<const uint8_t*> (input.getData()), input.getSize());
        ++replayed;
    }
    return replayed;
}
} // namespace

TEST (FuzzFindings, SkinFindingsStayFixed)
{
    const SkinFuzzFolder folder;
    EXPECT_GT (replayFindings ("skin", [&] (const uint8_t* data, size_t size)
                               { if (size > 0) exerciseSkinFuzzInput (folder, data, size); }),
               0);
}

TEST (FuzzFindings, PngAndDefaultSkinFindingsStayFixed)
{
    const auto skins = juce::File::createTempFile ("default-skin-findings");
    skins.createDirectory();
    skins.getChildFile ("Default.skin").create();
    replayFindings ("png", exercisePngFuzzInput);
    replayFindings ("defaultskin", [&] (const uint8_t* data, size_t size)
                    { exerciseDefaultSkinFuzzInput (skins, data, size); });
    skins.deleteRecursively();
}

TEST (FuzzFindings, AudioFileAndLv2StateFindingsStayFixed)
{
    for (const auto* format : {"wav", "aiff", "flac"})
    {
        const auto file = audioFileFuzzScratch ((juce::String (".") + format).toRawUTF8());
        replayFindings (format, [&] (const uint8_t* data, size_t size)
                        { exerciseAudioFileFuzzInput (file, data, size); });
    }
    replayFindings ("lv2state", exerciseLv2StateFuzzInput);
}
