/*
 * Wraps each command in timeout and env, so that the time limit and the changed environment apply
 * to the child process alone, and fills the settings folder which that same HOME makes Ardour
 * read.
 */
#include "ArdourProcess.h"

juce::String runArdourCommand (const juce::File& home, juce::StringArray command, int timeoutSeconds, int& exitCode)
{
    // The order matters: env takes its options first, then the assignments, then the command, so
    // {"cp", "-a"} ends up behind "HOME=..." and "LD_LIBRARY_PATH=...".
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
    // Reads to the end before waiting, since a child that fills the pipe would block while nobody
    // reads it.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    // A command stopped by the time limit shows up as timeout's own exit code, 124.
    exitCode = (int)process.getExitCode();
    return output;
}

void writeArdourSettings (const juce::File& home)
{
    auto config = home.getChildFile (".config/ardour7");
    // Creates the missing parent folders too, so the config file has somewhere to go.
    config.getChildFile ("export").createDirectory();
    config.getChildFile ("config").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
)");
    config.getChildFile ("export/orvane-float.preset").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id=")" + ardourExportPresetId + R"(" name="Orvane float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
)");
}
