// Renders the contents of the three dialog windows (skin selection, About, validation) to PNG files,
// on the white background of their windows, without a display.
// Usage: orvane-window-snapshots [output folder] [scale]   (default: /work/pictures, 2)
#include "plugin/ui/OrvaneAboutChapters.h"
#include "plugin/OrvaneAudioProcessor.h"
#include "plugin/parameters/OrvaneParameters.h"
#include "plugin/ui/WindowValidationContent.h"
#include "quarn/widgets/WindowAboutContent.h"
#include "quarn/skin/WindowSkinContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace orvane;

namespace
{

// Renders the content off screen, lays it on white and writes the PNG. Prints the path on success,
// or an error on standard error, and returns whether the file was written.
bool writeSnapshot (juce::Component& content, float scale, const juce::File& file)
{
    const auto snapshot = content.createComponentSnapshot (content.getLocalBounds(), true, scale);
    // The snapshot may have transparent parts, as the content does not paint the background of its
    // window; an RGB image filled with white replaces them.
    juce::Image image (juce::Image::RGB, snapshot.getWidth(), snapshot.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.drawImageAt (snapshot, 0, 0);
    }

    // Without this an existing picture would be kept and the new one appended to it, as JUCE's
    // output stream starts at the end of the file.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }

    std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    return true;
}

bool snapshotSkinWindow (const juce::File& folder, float scale)
{
    // createTempFile() only picks an unused name, so the folder itself is created next.
    const auto skins = juce::File::createTempFile ("orvane-snapshot-skins");
    skins.createDirectory();

    // The names cover awkward cases: a space, a dot inside the name and a name too long for the
    // list. The extension is appended as text, so "My.Skin" becomes "My.Skin.skin" and keeps its
    // dot.
    for (const auto* name : {"Default", "Studio Dark", "My.Skin", "A skin with a name too long to fit"})
        skins.getChildFile (juce::String (name) + ".skin").replaceWithText ("<orvane-skin version=\"1.4\"/>");

    // Declared outside the block, so that it outlives the content it is handed to.
    juce::String skinName ("Studio Dark");
    bool written = false;
    {
        quarn::skin::WindowSkinContent content;
        content.setUpContent (skinName, skins);
        written = writeSnapshot (content, scale, folder.getChildFile ("window-skin.png"));
    }

    // Only now, when the content that was set up on this folder has been destroyed.
    skins.deleteRecursively();
    return written;
}

bool snapshotAboutWindow (const juce::File& folder, float scale)
{
    quarn::widgets::WindowAboutContent content;
    content.setUpContent (270, 540, OrvaneAboutChapters::create());
    const auto written = writeSnapshot (content, scale, folder.getChildFile ("window-about.png"));

    // The two badges on their own, at their real size, to check the highlighted variant.
    juce::Image badges (juce::Image::RGB, 2 * 64 + 12, 32 + 8, true);
    {
        juce::Graphics g (badges);
        g.fillAll (juce::Colours::white);
        g.drawImageAt (quarn::widgets::WindowAboutContent::licenceBadge (false), 4, 4);
        g.drawImageAt (quarn::widgets::WindowAboutContent::licenceBadge (true), 72, 4);
    }
    // Declared before the view, so the child is destroyed first and leaves its parent while that
    // still exists.
    juce::Component holder;
    juce::ImageComponent view;
    view.setImage (badges);
    holder.setSize (badges.getWidth(), badges.getHeight());
    view.setBounds (holder.getLocalBounds());
    holder.addAndMakeVisible (view);
    // If the window itself could not be written, the badges are not tried.
    return written && writeSnapshot (holder, scale, folder.getChildFile ("window-about-badges.png"));
}

bool snapshotValidationWindow (const juce::File& folder, float scale)
{
    const auto audioFolder = juce::File::createTempFile ("orvane-snapshot-validation");
    audioFolder.createDirectory();
    const auto audioFile = audioFolder.getChildFile ("sine 1 kHz.wav");
    // Text, not audio: the window needs a file to be set, but no validation is started here.
    audioFile.replaceWithText ("placeholder");

    OrvaneAudioProcessor processor (OrvaneBuildVariant::stereo());
    // The channels, rate and block size are set before prepareToPlay(), which does not store them
    // itself.
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    processor.setParameterValidationFile (audioFile);
    processor.setParameter (OrvaneParameters::validationAudioChannel, 1.0f);
    processor.setParameter (OrvaneParameters::validateTruePeakMeterLevel, 1.0f);

    // The inner block destroys the content, which refers to the processor, before the processor's
    // resources are released and the folder is deleted.
    bool written = false;
    {
        WindowValidationContent content (processor);
        content.initialiseFromProcessor();
        written = writeSnapshot (content, scale, folder.getChildFile ("window-validation.png"));
    }

    processor.releaseResources();
    audioFolder.deleteRecursively();
    return written;
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // A relative folder is taken from the working directory; an absolute one is used as it is.
    const juce::File folder (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                      : juce::File ("/work/pictures"));
    const float scale = argc > 2 ? juce::String (argv[2]).getFloatValue() : 2.0f;
    folder.createDirectory();

    auto ok = snapshotSkinWindow (folder, scale);
    // The call stands before "&& ok", so each window is rendered even when an earlier one failed,
    // and a single failure still makes the exit status 1.
    ok = snapshotAboutWindow (folder, scale) && ok;
    ok = snapshotValidationWindow (folder, scale) && ok;
    return ok ? 0 : 1;
}
