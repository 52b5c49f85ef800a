#include "plugin/ui/OrvaneEditorSnapshot.h"
#include "plugin/validationio/PngOutputFile.h"

namespace orvane
{

void OrvaneEditorSnapshot::deliverPendingMessages (OrvaneAudioProcessorEditor& editor)
{
    // Action messages posted before this call are dispatched in order by a short loop; the notices
    // are polled at once rather than waiting for the editor's timer.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    editor.pollProcessor();
}

bool OrvaneEditorSnapshot::writePng (OrvaneAudioProcessorEditor& editor, const juce::File& file, juce::String& failure)
{
    failure.clear();
    if (editor.getWidth() <= 0 || editor.getHeight() <= 0)
        failure = "the editor has no size (no skin loaded)";

    juce::MemoryOutputStream encoded;
    if (failure.isEmpty())
    {
        const juce::Image snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        if (!juce::PNGImageFormat().writeImageToStream (snapshot, encoded))
            failure = "the image could not be encoded";
    }

    // Through an exclusive temporary beside the file, renamed over it once complete: no folder is
    // made, a planted link is never followed and the file is never left cut off.
    const auto path = file.getFullPathName();
    if (failure.isEmpty())
        PngOutputFile::write (file, encoded.getData(), encoded.getDataSize(), failure);

    if (failure.isEmpty())
        return true;

    juce::Logger::outputDebugString ("[Orvane] snapshot: cannot write \"" + path + "\": " + failure);
    return false;
}
} // namespace orvane
