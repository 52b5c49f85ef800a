#pragma once

// What the skin fuzzer does with an input, shared with the unit test that replays its findings.
#include "plugin/ui/MeterBar.h"
#include "plugin/ui/OrvaneSkin.h"
#include "plugin/ui/OverflowMeter.h"
#include "plugin/ui/PeakLabel.h"
#include "quarn/widgets/NeedleMeter.h"

#include <fcntl.h>
#include <unistd.h>

/** A new folder for files rewritten at every input: in memory (/dev/shm) where there is one, since a
    disk file system may flush a truncated and rewritten file on its closing, and the fuzzer would wait
    for the disk. */
inline juce::File fuzzScratchFolder (const char* prefix)
{
    const juce::File memory ("/dev/shm");
    const auto parent = memory.isDirectory() && memory.hasWriteAccess() ? memory : juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto folder = parent.getNonexistentChildFile (juce::String (prefix) + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
    folder.createDirectory();
    return folder;
}

/** Rewrites a file in place: the framework's ways go through a temporary file and a rename, or an fsync. */
inline void writeWhole (const juce::File& file, const uint8_t* data, size_t size)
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

/** A skin folder with real images (and one file that only pretends to be an image) beside the skin
    file that each input becomes; deleted with the object. */
struct SkinFuzzFolder
{
    SkinFuzzFolder()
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
    }

    ~SkinFuzzFolder() { folder.deleteRecursively(); }

    void writeImage (const char* name, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), juce::Colours::orange.withAlpha (0.7f));
        juce::FileOutputStream stream (images.getChildFile (name));
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    juce::File folder = fuzzScratchFolder ("orvane-skin-fuzz");
    juce::File images = folder.getChildFile ("images");
    juce::File skinFile = folder.getChildFile ("Fuzz.skin");
};

/** Writes an input (not empty) as the skin file, loads it for the meter state its first byte chooses,
    styles every kind of widget from it, builds the background and paints what was styled. */
inline void exerciseSkinFuzzInput (const SkinFuzzFolder& fixture, const uint8_t* data, size_t size)
{
    const auto state = data[0];
    const int channels[] = {1, 2, 5, 6};
    const int modes[] = {0, 12, 14, 20};
    writeWhole (fixture.skinFile, data + 1, size - 1);

    orvane::OrvaneSkin skin;
    skin.loadSkin (fixture.skinFile, channels[state & 3], modes[(state >> 2) & 3], (state >> 4) & 1,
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

    orvane::MeterBar bar;
    bar.buildSegments (20, (state & 0x80) != 0, false, 2, 5, colours);
    skin.styleMeterBar ("meter_orvane_left", bar);
    skin.styleMeterBar ("meter_orvane", bar);

    orvane::OverflowMeter over;
    orvane::PeakLabel peak (20);
    skin.styleStateLabel ("label_over_left", over);
    skin.styleStateLabel ("label_peak", peak);
    over.setOverflows (3);
    peak.updateLevel (-0.1f);

    // Draw what was styled, so that odd sizes and positions reach the painting code too.
    juce::Image canvas (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (canvas);
    for (auto* component : {(juce::Component*)&editor, (juce::Component*)&needle, (juce::Component*)&bar,
                            (juce::Component*)&over})
        if (component->getWidth() > 0 && component->getHeight() > 0 && component->getWidth() * (juce::int64)component->getHeight() < 4000000)
            component->paintEntireComponent (g, false);
}
