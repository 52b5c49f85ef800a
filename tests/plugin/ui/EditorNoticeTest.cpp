// The band the editor shows when the FFTW library cannot be used or no skin can: what it says for each
// kind of library file, and where it sits.
#include <gtest/gtest.h>

#include "plugin/ui/EditorNotice.h"
#include "quarn/dsp/FftwRunner.h"

using namespace orvane;

TEST (EditorNotice, NamesTheLibraryFileAndWhatIsWrongWithIt)
{
    juce::TemporaryFile text;
    ASSERT_TRUE (text.getFile().replaceWithText ("not a shared library"));

    const std::pair<juce::File, const char*> cases[] = {
        {quarn::dsp::FftwRunner::getDefaultLibraryFile(), ""},
        {juce::File ("/nonexistent/libfftw3f.so.3"), "FFTW library missing: /nonexistent/libfftw3f.so.3."},
        {text.getFile(), "FFTW library cannot be loaded: "},
        // A real library, but not FFTW.
        {juce::File ("/usr/lib/x86_64-linux-gnu/libz.so.1"), "FFTW library lacks fftwf_alloc_real: /usr/lib/x86_64-linux-gnu/libz.so.1."}};

    for (const auto& [file, expected] : cases)
    {
        SCOPED_TRACE (file.getFullPathName());
        const auto problem = EditorNotice::describeFftwProblem (file);
        EXPECT_TRUE (juce::String (expected).isEmpty() ? problem.isEmpty() : problem.startsWith (expected)) << problem;
        if (problem.isNotEmpty())
        {
            EXPECT_TRUE (problem.contains (file.getFullPathName()) && problem.endsWith ("Average and true peak are not measured."));
        }
    }
}

TEST (EditorNotice, ShowsAcrossTheTopOfItsParentOnlyWithSomethingToSay)
{
    juce::Component editor;
    editor.setSize (600, 400);
    EditorNotice notice;
    editor.addChildComponent (notice);

    notice.checkFftwLibrary (quarn::dsp::FftwRunner::getDefaultLibraryFile());
    notice.placeInParent();
    EXPECT_FALSE (notice.isVisible());

    notice.checkFftwLibrary (juce::File ("/nonexistent/libfftw3f.so.3"));
    notice.placeInParent();
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getBounds().getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (notice.getWidth(), 600);
    EXPECT_LT (notice.getHeight(), 100);
    EXPECT_EQ (editor.getIndexOfChildComponent (&notice), editor.getNumChildComponents() - 1) << "above the other children";

    // No usable skin leaves the editor unsized: it is made large enough to read both lines.
    editor.setSize (0, 0);
    notice.setNoUsableSkin (juce::File ("/opt/orvane/skins"));
    notice.placeInParent();
    EXPECT_EQ (notice.getLines().size(), 2);
    EXPECT_EQ (notice.getLines()[1], "No usable skin in /opt/orvane/skins.");
    EXPECT_GE (editor.getWidth(), EditorNotice::minimumParentWidth);
    EXPECT_GE (editor.getHeight(), EditorNotice::minimumParentHeight);

    notice.checkFftwLibrary (quarn::dsp::FftwRunner::getDefaultLibraryFile());
    notice.setNoUsableSkin ({});
    notice.placeInParent();
    EXPECT_FALSE (notice.isVisible());
}
