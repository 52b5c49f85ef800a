#pragma once

#include <juce_core/juce_core.h>

/** Runs a command of Ardour 7's (ardour7-lua, a scanner) with HOME pointed at a test's folder and
    no XDG_CONFIG_HOME, which would move Ardour's settings away from that folder, under a time limit.
    Returns its merged output, or a failure text with exitCode -1 when it cannot start. */
juce::String runArdourCommand (const juce::File& home, juce::StringArray command, int timeoutSeconds, int& exitCode);
