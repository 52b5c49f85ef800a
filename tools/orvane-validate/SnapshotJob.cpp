/*
 * Sets a processor's display parameters from the command line and draws its editor into a PNG,
 * once per object.
 */
#include "SnapshotJob.h"

#include "plugin/OrvaneAudioProcessor.h"
#include "plugin/ui/OrvaneAudioProcessorEditor.h"
#include "plugin/ui/OrvaneEditorSnapshot.h"

using namespace orvane;

SnapshotJob::SnapshotJob (OrvaneAudioProcessor& processor, int channels, const juce::File& file) :
    editor (std::make_unique<OrvaneAudioProcessorEditor> (processor, channels)), target (file)
{
}

SnapshotJob::~SnapshotJob() = default;

void SnapshotJob::applyDisplayOptions (OrvaneAudioProcessor& processor, const CommandLineOptions& options)
{
    const std::pair<int, bool> displayOptions[] = {{2, options.expand}, {3, options.peaks}, {4, options.hold}, {5, options.discrete}, {7, options.dim}, {8, options.mute}};
    for (const auto& [index, on] : displayOptions)
        processor.setParameter (index, on ? 1.0f : 0.0f);
    processor.setParameter (OrvaneParameters::showLoudness, options.loudnessStrip ? 1.0f : 0.0f);
    // Without a skin option the processor keeps the skin it has.
    if (options.skin.isNotEmpty())
        processor.setParameterSkinName (options.skin);
}

bool SnapshotJob::write (juce::String& error)
{
    // The editor is released after the first attempt, successful or not, so a later call writes
    // nothing and returns true.
    if (editor == nullptr)
        return true;
    // Delivered before drawing, so that the image includes changes still waiting as messages.
    OrvaneEditorSnapshot::deliverPendingMessages (*editor);
    const bool written = OrvaneEditorSnapshot::writePng (*editor, target, error);
    editor.reset();
    return written;
}
