#include "plugin/ui/OrvaneEditorSnapshot.h"

void OrvaneEditorSnapshot::deliverPendingMessages (OrvaneAudioProcessorEditor& editor)
{
    // Action messages posted before this call are dispatched in order by a short loop; the notices
    // are polled at once rather than waiting for the editor's timer.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    editor.pollProcessor();
}

bool OrvaneEditorSnapshot::writePng (OrvaneAudioProcessorEditor& editor, const juce::File& file)
{
    if (editor.getWidth() <= 0 || editor.getHeight() <= 0)
    {
        juce::Logger::outputDebugString ("[Orvane] snapshot: the editor has no size (no skin loaded)");
        return false;
    }

    const juce::Image snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream (snapshot, stream))
    {
        juce::Logger::outputDebugString ("[Orvane] snapshot: cannot write \"" + file.getFullPathName() + "\"");
        return false;
    }
    return true;
}
