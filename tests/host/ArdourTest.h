#pragma once

#include "ArdourProcess.h"

#include <gtest/gtest.h>

/** Ardour 7's VST3 scanner, which must have seen a VST3 bundle before a session can insert it. */
inline const juce::File ardourVst3Scanner ("/usr/lib/ardour7/ardour-vst3-scanner");

/** The fixture of a test that runs Ardour 7 once per case: skipped when Ardour (and, with
    needsVst3Scanner, its VST3 scanner) is not installed; else each case has a HOME of its own, a
    fresh temporary folder with Ardour's settings (writeArdourSettings), deleted after the case, into
    which a bundle is installed where Ardour looks for it. */
template <typename Case, bool needsVst3Scanner = true>
class ArdourTest : public ::testing::TestWithParam<Case>
{
protected:
    /** homePrefix: what the name of each case's HOME starts with. */
    explicit ArdourTest (const char* homePrefix) :
        prefix (homePrefix)
    {
    }

    void SetUp() override
    {
        if (!ardourLua.existsAsFile() || (needsVst3Scanner && !ardourVst3Scanner.existsAsFile()))
            GTEST_SKIP() << "Ardour 7 is not installed (Debian package ardour)";
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, "");
        ASSERT_TRUE (home.createDirectory()) << home.getFullPathName();
        writeArdourSettings (home);
    }

    void TearDown() override
    {
        if (home != juce::File())
            home.deleteRecursively();
    }

    /** Copies a VST3 bundle into ~/.vst3 and has Ardour's scanner scan it there. Ardour keys its scan
        cache by the bundle's path in the VST3 search path and ignores an entry older than the module,
        so the copy keeps the timestamps and the scan names that very path. Empty when both worked,
        else what the failing step said. */
    juce::String installVst3Bundle (const juce::File& bundle) const
    {
        const auto installed = home.getChildFile (".vst3").getChildFile (bundle.getFileName());
        if (!installed.getParentDirectory().createDirectory())
            return "cannot make " + installed.getParentDirectory().getFullPathName();
        int exitCode = 0;
        auto output = runArdourCommand (home, {"cp", "-a", bundle.getFullPathName(), installed.getFullPathName()}, 60, exitCode);
        if (exitCode != 0)
            return "copying the bundle failed: " + output;
        output = runArdourCommand (home, {ardourVst3Scanner.getFullPathName(), "-f", installed.getFullPathName()}, 120, exitCode);
        return exitCode == 0 ? juce::String() : "Ardour's VST3 scanner failed: " + output;
    }

    /** Copies an LV2 bundle into ~/.lv2, where Ardour finds LV2 plug-ins. Empty when it worked, else
        what the copy said. */
    juce::String installLv2Bundle (const juce::File& bundle) const
    {
        const auto folder = home.getChildFile (".lv2");
        if (!folder.createDirectory())
            return "cannot make " + folder.getFullPathName();
        int exitCode = 0;
        const auto output = runArdourCommand (home, {"cp", "-a", bundle.getFullPathName(), folder.getFullPathName()}, 60, exitCode);
        return exitCode == 0 ? juce::String() : "copying the bundle failed: " + output;
    }

    /** The case's HOME (none when the case was skipped). */
    juce::File home;

private:
    const char* prefix;
};
