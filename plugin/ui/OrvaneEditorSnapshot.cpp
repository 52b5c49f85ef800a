#include "plugin/ui/OrvaneEditorSnapshot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // Written in place: no folder is made and nothing is deleted or renamed, so that a mistaken path
    // changes nothing but the file it names. Non-blocking, so that a FIFO cannot hang the caller.
    const auto path = file.getFullPathName();
    struct stat before;
    const bool existed = ::stat (path.toRawUTF8(), &before) == 0;
    int descriptor = -1;
    if (failure.isEmpty())
    {
        descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
        struct stat opened;
        if (descriptor < 0)
            failure = std::strerror (errno);
        else if (::fstat (descriptor, &opened) != 0 || !S_ISREG (opened.st_mode))
            failure = "not a regular file";
    }

    auto* bytes = static_cast<const char*> (encoded.getData());
    auto left = encoded.getDataSize();
    while (failure.isEmpty() && left > 0)
    {
        const auto written = ::write (descriptor, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            failure = written < 0 ? std::strerror (errno) : "nothing written";
            break;
        }
        bytes += written;
        left -= (size_t)written;
    }

    if (descriptor >= 0)
    {
        if (::close (descriptor) != 0 && failure.isEmpty())
            failure = std::strerror (errno);
        // An incomplete image is not left behind where there was none.
        if (failure.isNotEmpty() && !existed)
            ::unlink (path.toRawUTF8());
    }

    if (failure.isEmpty())
        return true;

    juce::Logger::outputDebugString ("[Orvane] snapshot: cannot write \"" + path + "\": " + failure);
    return false;
}
} // namespace orvane
