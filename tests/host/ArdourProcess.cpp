#include "ArdourProcess.h"

juce::String runArdourCommand (const juce::File& home, juce::StringArray command, int timeoutSeconds, int& exitCode)
{
    command.insert (0, "/usr/bin/timeout");
    command.insert (1, juce::String (timeoutSeconds));
    command.insert (2, "/usr/bin/env");
    command.insert (3, "-u");
    command.insert (4, "XDG_CONFIG_HOME");
    command.insert (5, "HOME=" + home.getFullPathName());
    command.insert (6, "LD_LIBRARY_PATH=/usr/lib/ardour7");

    juce::ChildProcess process;
    if (!process.start (command))
    {
        exitCode = -1;
        return "cannot start " + command.joinIntoString (" ");
    }
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    exitCode = (int)process.getExitCode();
    return output;
}
