#pragma once

#include <juce_core/juce_core.h>

/** Ardour 7's Lua interpreter, which runs the test sessions headless. */
inline const juce::File ardourLua ("/usr/bin/ardour7-lua");
/** The id of the export preset writeArdourSettings writes: 32-bit float WAV into the session's export folder. */
inline const juce::String ardourExportPresetId ("0f7e1d3a-5b2c-4d8e-9a61-4f3b2c1d0e9f");

/** Ardour's settings in a test's HOME: the dummy backend shown, and the float WAV export preset. */
void writeArdourSettings (const juce::File& home);

/** Runs a command of Ardour 7's (ardour7-lua, a scanner) with HOME pointed at a test's folder and
    no XDG_CONFIG_HOME, which would move Ardour's settings away from that folder, under a time limit.
    Returns its merged output, or a failure text with exitCode -1 when it cannot start. */
juce::String runArdourCommand (const juce::File& home, juce::StringArray command, int timeoutSeconds, int& exitCode);
