// Feeds arbitrary bytes to the skin reader as a skin file, in a folder with real images (and one file
// that only pretends to be an image), then styles every kind of widget and builds the background, as
// an editor would with a broken or hostile skin. The first byte chooses the meter state.
#include "plugin/ui/MeterBar.h"
#include "plugin/ui/OrvaneSkin.h"
#include "plugin/ui/OverflowMeter.h"
#include "plugin/ui/PeakLabel.h"
#include "quarn/widgets/NeedleMeter.h"

#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace juce
{
// The framework's own step of its Linux message loop: delivers one pending message, or returns false.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** Frees what an input left in the framework's process-wide stores: the async-update messages its
    widgets posted (there is no message loop here to deliver them), unused cached images and pooled
    names. Otherwise every input ends with more allocations than frees, and the fuzzer runs its costly
    leak search after each one. */
void releaseWhatTheInputLeftBehind()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    juce::ImageCache::releaseUnusedImages();
    juce::StringPool::getGlobalPool().garbageCollect();
}

/** Rewrites a file in place: the framework's ways go through a temporary file and a rename, or an fsync. */
void writeWhole (const juce::File& file, const uint8_t* data, size_t size)
{
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        abort();
    for (size_t done = 0; done < size;)
    {
        const auto written = ::write (descriptor, data + done, size - done);
        if (written <= 0)
            abort();
        done += (size_t)written;
    }
    ::close (descriptor);
}

struct Fixture
{
    Fixture()
    {
        folder.createDirectory();
        images.createDirectory();
        writeImage ("background.png", 200, 300);
        writeImage ("on.png", 40, 20);
        writeImage ("off.png", 40, 20);
        writeImage ("wide.png", 41, 19);
        writeImage ("scale.png", 30, 100);
        writeImage ("needle.png", 3, 12);
        images.getChildFile ("garbage.png").replaceWithText ("\x89PNG\r\n\x1a\n not really");
        std::cerr.rdbuf (silenced.rdbuf());
    }

    ~Fixture() { folder.deleteRecursively(); }

    void writeImage (const char* name, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), juce::Colours::orange.withAlpha (0.7f));
        juce::FileOutputStream stream (images.getChildFile (name));
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder = juce::File::createTempFile ("skin-fuzz");
    juce::File images = folder.getChildFile ("images");
    juce::File skinFile = folder.getChildFile ("Fuzz.skin");
    std::ostringstream silenced;
};

Fixture* fixture = nullptr;

void exercise (const uint8_t* data, size_t size)
{
    const auto state = data[0];
    const int channels[] = { 1, 2, 5, 6 };
    const int modes[] = { 0, 12, 14, 20 };
    writeWhole (fixture->skinFile, data + 1, size - 1);
    fixture->silenced.str ({});

    OrvaneSkin skin;
    skin.loadSkin (fixture->skinFile, channels[state & 3], modes[(state >> 2) & 3], (state >> 4) & 1,
                   ((state >> 5) & 1) != 0, ((state >> 6) & 1) != 0);

    juce::Component editor;
    juce::ImageComponent background;
    editor.addAndMakeVisible (background);
    skin.buildBackground (background, editor);

    juce::ImageButton button;
    skin.styleButton ("button_k20", button);
    skin.styleButton ("button_reset", button);

    quarn::widgets::NeedleMeter needle;
    skin.styleNeedleMeter ("meter_stereo", needle);
    needle.setValue (0.5f);

    juce::Array<juce::Colour> colours;
    colours.add (skin.colourFromElement (skin.findSettingElement ("orvane_colour_red"), 0.0f));
    colours.add (skin.colourFromElement (skin.findSettingElement ("orvane_colour_green"), 0.3f));
    skin.intAttribute (skin.findSettingElement ("orvane_segment"), "height", 5);

    MeterBar bar;
    bar.buildSegments (20, (state & 0x80) != 0, false, 2, 5, colours);
    skin.styleMeterBar ("meter_orvane_left", bar);
    skin.styleMeterBar ("meter_orvane", bar);

    OverflowMeter over;
    PeakLabel peak (20);
    skin.styleStateLabel ("label_over_left", over);
    skin.styleStateLabel ("label_peak", peak);
    over.setOverflows (3);
    peak.updateLevel (-0.1f);

    // Draw what was styled, so that odd sizes and positions reach the painting code too.
    juce::Image canvas (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (canvas);
    for (auto* component : { (juce::Component*) &editor, (juce::Component*) &needle, (juce::Component*) &bar,
                             (juce::Component*) &over })
        if (component->getWidth() > 0 && component->getHeight() > 0 && component->getWidth() * (juce::int64) component->getHeight() < 4000000)
            component->paintEntireComponent (g, false);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (fixture == nullptr)
        fixture = new Fixture();

    if (size == 0)
        return 0;

    exercise (data, size);
    releaseWhatTheInputLeftBehind();
    return 0;
}
