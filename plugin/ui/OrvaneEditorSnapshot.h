#pragma once

#include "plugin/ui/OrvaneAudioProcessorEditor.h"

namespace orvane
{

/** Renders the plug-in window into a PNG file without a display: what a user would see at this moment.
    Message thread. */
class OrvaneEditorSnapshot
{
public:
    /** Delivers what the processor has for the editor (readings, parameter changes, validation
        messages), so that the window shows the processor's current state. */
    static void deliverPendingMessages (OrvaneAudioProcessorEditor& editor);

    /** Renders the editor at its skin's size into a PNG file, written through an exclusive temporary
        beside it and renamed over it (PngOutputFile; no folder is made). False, with the reason in
        failure and a line on the debug output, when the file cannot be written completely (it is then
        unchanged) or the editor has no size. */
    static bool writePng (OrvaneAudioProcessorEditor& editor, const juce::File& file, juce::String& failure);
};
} // namespace orvane
