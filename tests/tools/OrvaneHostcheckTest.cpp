/*
 * Runs the built orvane-hostcheck program through the shell and judges it by its exit status and
 * standard output alone. One test covers the command line, the other a folder of copied plug-in
 * bundles, one of them damaged. Both go through the same helper, which captures the output in a
 * temporary file and removes it before returning.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/wait.h>

namespace
{
/** The exit status and standard output of orvane-hostcheck with the given arguments. */
std::pair<int, juce::String> runHostcheck (const juce::String& arguments)
{
    const auto output = juce::File::createTempFile ("hostcheck.txt");
    const auto command = juce::String (ORVANE_HOSTCHECK_PATH).quoted() + " " + arguments + " > " + output.getFullPathName().quoted() + " 2> /dev/null < /dev/null";
    // A hung tool is ended after 120 s with status 124, which matches none of the statuses
    // expected below; -k 5 kills it if it outlives that by 5 s.
    const int status = std::system (("timeout -k 5 120 " + command).toRawUTF8());
    const auto text = output.loadFileAsString();
    output.deleteFile();
    // The raw wait status must be unpacked first: an exit status of 2 arrives from system() as 512
    // on Linux. -1 means that the shell did not exit normally.
    return {WIFEXITED (status) ? WEXITSTATUS (status) : -1, text};
}

/** The bundle folder of a built module: Bundle.vst3/Contents/x86_64-linux/Module.so. */
juce::File bundleOf (const char* module)
{
    // The three steps up reach x86_64-linux, Contents and then Bundle.vst3.
    return juce::File (module).getParentDirectory().getParentDirectory().getParentDirectory();
}
} // namespace

TEST (OrvaneHostcheck, HelpIsHelpAndUnknownOptionsAreUsageErrors)
{
    const auto [helpStatus, help] = runHostcheck ("--help");
    EXPECT_EQ (helpStatus, 0);
    EXPECT_TRUE (help.startsWith ("Usage: orvane-hostcheck [VST3_FOLDER]")) << help;
    EXPECT_FALSE (help.contains ("--help.vst3")) << help; // not taken as a folder
    EXPECT_EQ (runHostcheck ("--frobnicate").first, 2);
    // Unquoted, so the shell passes two arguments, a and b.
    EXPECT_EQ (runHostcheck ("a b").first, 2);
}

TEST (OrvaneHostcheck, ABundleWithoutItsFftwLibraryFails)
{
    // Copies of both built bundles; the stereo one loses its FFTW library, the surround one keeps it.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("orvane-hostcheck-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
    folder.createDirectory();
    for (const auto* module : {ORVANE_STEREO_MODULE, ORVANE_SURROUND_MODULE})
        ASSERT_TRUE (bundleOf (module).copyDirectoryTo (folder.getChildFile (bundleOf (module).getFileName())));
    const auto stereoFftw = folder.getChildFile (bundleOf (ORVANE_STEREO_MODULE).getFileName()).getChildFile ("Contents/x86_64-linux/orvane/fftw");
    // Without this check a wrong path would leave the loop nothing to delete, and the bundle would
    // stay whole.
    ASSERT_TRUE (stereoFftw.isDirectory());
    for (const auto& library : stereoFftw.findChildFiles (juce::File::findFiles, false))
        library.deleteFile();

    const auto [status, report] = runHostcheck (folder.getFullPathName().quoted());
    EXPECT_EQ (status, 1) << report;
    EXPECT_TRUE (report.contains ("FFTW library missing: " + stereoFftw.getFullPathName() + "/")) << report;
    // Equal first and last positions rule out a second match, but both are -1 when there is none,
    // so the next line is needed too.
    EXPECT_EQ (report.indexOf ("fftw      OK"), report.lastIndexOf ("fftw      OK")) << report; // the surround bundle only
    EXPECT_TRUE (report.contains ("fftw      OK")) << report;
    EXPECT_TRUE (report.contains ("Some bundles FAILED.")) << report;
    folder.deleteRecursively();
}
