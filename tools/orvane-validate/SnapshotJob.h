#pragma once

#include "CommandLineOptions.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace orvane
{
class OrvaneAudioProcessor;
class OrvaneAudioProcessorEditor;
} // namespace orvane

/** The --snapshot of a validation run: the plug-in window, opened before the run as a user would
    have it open, following every reading, and written into a PNG (headless) once the file has been
    played (before the run-out).

    Threads: the main thread.
*/
class SnapshotJob
{
public:
    /** Opens the window on the processor, which must outlive this object. */
    SnapshotJob (orvane::OrvaneAudioProcessor& processor, int channels, const juce::File& target);
    ~SnapshotJob();

    /** Switches the display options of the snapshot ("Expand meter", …) and its skin on the
        processor, before the run. */
    static void applyDisplayOptions (orvane::OrvaneAudioProcessor& processor, const CommandLineOptions& options);

    /** Writes the window into the PNG once, then closes it; false with the error when it cannot be
        written. */
    bool write (juce::String& error);

    /** True until write() has been called. */
    bool isPending() const noexcept { return editor != nullptr; }

    /** The PNG. */
    const juce::File& getTarget() const noexcept { return target; }

private:
    std::unique_ptr<orvane::OrvaneAudioProcessorEditor> editor;
    juce::File target;
};
