// The built bundles' editor in a real window (an X server, Xvfb in the test run), as a DAW shows it:
// opened and closed many times while audio is processed, showing the skin with moving bars and needles,
// and its buttons changing the parameters the host sees, its skin, validation and About windows doing
// their work. Without a display the tests are skipped.
#include <gtest/gtest.h>
#include "DebugOutputCapture.h"
#include "HostedPlugin.h"
#include "ShippedSkin.h"
#include "X11TestDriver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

namespace
{
void deliverMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Delivers messages in small slices until the condition holds or the timeout has passed; whether it holds.
    Windows, redraws and log lines of the plug-in arrive through the message loop after an unknown time on
    a loaded machine, so every wait for them is a wait for what they show, never a fixed time. */
bool deliverMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 20000)
{
    return X11TestDriver::deliverMessagesUntil (condition, timeoutMilliseconds);
}

/** Plays noise into a hosted plug-in on a thread of its own, block by block, at about real time. */
class AudioThread
{
public:
    explicit AudioThread (HostedPlugin& pluginToPlay) :
        plugin (pluginToPlay), thread ([this]
                                       { run(); }) {}
    ~AudioThread()
    {
        stopping = true;
        thread.join();
    }

    /** Linear gains of the first two channels (the others follow the first). */
    std::atomic<float> leftGain{0.3f}, rightGain{0.3f};
    std::atomic<int> blocksProcessed{0};
    /** Pause after each block of 512 samples (10.7 ms at 48 kHz); shorter plays faster than real time. */
    std::atomic<int> pauseMilliseconds{8};

private:
    void run()
    {
        juce::AudioBuffer<float> block (plugin.getNumChannels(), 512);
        juce::Random random (7);
        while (!stopping)
        {
            for (int c = 0; c < block.getNumChannels(); ++c)
            {
                const float gain = c == 1 ? rightGain.load() : leftGain.load();
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, gain * (random.nextFloat() * 2.0f - 1.0f));
            }
            plugin.process (block);
            ++blocksProcessed;
            std::this_thread::sleep_for (std::chrono::milliseconds (pauseMilliseconds.load()));
        }
    }

    HostedPlugin& plugin;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

/** Opens the plug-in's editor in a top-level window at the top-left corner of the screen. */
std::unique_ptr<juce::AudioProcessorEditor> openEditorWindow (HostedPlugin& plugin)
{
    X11TestDriver::ignoreXErrors();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.getInstance().createEditorIfNeeded());
    if (editor == nullptr)
        return {};
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

/** Where a dialog's content starts inside its window: the framework's own title bar (26 pixels)
    and a one-pixel border, as the plug-in's dialogs have no native title bar. */
juce::Point<int> contentOrigin (juce::Rectangle<int> window)
{
    return window.getPosition() + juce::Point<int> (1, 27);
}

/** Pixels that differ between two pictures of the same area. */
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

/** Mean difference per colour channel between a picture's area and an image at the same place. */
double meanDifference (const juce::Image& picture, const juce::Image& expected, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = picture.getPixelAt (x, y), e = expected.getPixelAt (x, y);
            sum += std::abs (p.getRed() - e.getRed()) + std::abs (p.getGreen() - e.getGreen()) + std::abs (p.getBlue() - e.getBlue());
        }
    return sum / (3.0 * area.getWidth() * area.getHeight());
}

/** Mean difference per colour channel between an image and the picture's pixels under it, placed at topLeft;
    only the image's opaque pixels count (elsewhere the picture shows what lies behind). */
double meanDifferenceAt (const juce::Image& picture, juce::Point<int> topLeft, const juce::Image& image)
{
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto e = image.getPixelAt (x, y);
            if (e.getAlpha() != 255)
                continue;
            const auto p = picture.getPixelAt (topLeft.x + x, topLeft.y + y);
            sum += std::abs (p.getRed() - e.getRed()) + std::abs (p.getGreen() - e.getGreen()) + std::abs (p.getBlue() - e.getBlue());
            ++count;
        }
    return count > 0 ? sum / (3.0 * count) : 1000.0;
}

/** A folder of its own in the temporary directory, deleted with everything in it at the end. */
struct TemporaryFolder
{
    TemporaryFolder() :
        folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("orvane-editor-test-" + juce::String ((int)::getpid()), {}, false))
    {
        folder.createDirectory();
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

/** Writes a 24-bit WAV file of a 1 kHz sine of the given peak amplitude on every channel. */
bool writeSineWav (const juce::File& file, int channels, double sampleRate, int samples, float amplitude)
{
    juce::AudioBuffer<float> sine (channels, samples);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c)
            sine.setSample (c, i, amplitude * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, (unsigned int)channels, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (sine, 0, samples);
}

/** Restores into the plug-in its own state with "Validation file" naming the given file, the way a host
    restores a project: the component state is the framework's chunk (a 16-byte "VstW" header, a "CcnK"
    bank whose last field before the plug-in's block is that block's big-endian size) around the plug-in's
    block, which is the settings XML in the framework's binary form ("VC2!", little-endian length, text). */
juce::String restoreWithValidationFile (HostedPlugin& plugin, const juce::File& file)
{
    juce::MemoryBlock hostState;
    plugin.getInstance().getStateInformation (hostState);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
    auto* componentElement = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
    if (componentElement == nullptr)
        return "the host's state has no component state";

    juce::MemoryBlock component;
    component.fromBase64Encoding (componentElement->getAllSubText().trim());
    const auto* bytes = static_cast<const char*> (component.getData());
    const char magic[] = {'V', 'C', '2', '!'};
    const auto* block = std::search (bytes, bytes + component.getSize(), magic, magic + 4);
    const auto blockOffset = (size_t)(block - bytes);
    if (blockOffset < 16 + 8 || blockOffset >= component.getSize())
        return "no settings block in the component state";
    if (juce::ByteOrder::bigEndianInt (bytes + blockOffset - 4) != component.getSize() - blockOffset)
        return "the bank does not give the block's size where expected";

    auto settings = juce::AudioProcessor::getXmlFromBinary (block, (int)(component.getSize() - blockOffset));
    auto* element = settings != nullptr ? settings->getChildByName ("validation_file") : nullptr;
    if (element == nullptr)
        return "no validation_file in the settings";
    element->setAttribute ("value", file.getFullPathName());

    juce::MemoryBlock newBlock, newComponent (bytes, blockOffset);
    juce::AudioProcessor::copyXmlToBinary (*settings, newBlock);
    newComponent.append (newBlock.getData(), newBlock.getSize());
    const auto setBigEndian = [&newComponent] (size_t offset, size_t value)
    {
        const auto big = juce::ByteOrder::swapIfLittleEndian ((juce::uint32)value);
        newComponent.copyFrom (&big, (int)offset, 4);
    };
    setBigEndian (16 + 4, blockOffset - 16 - 8 + newBlock.getSize()); // the bank's byte size
    setBigEndian (blockOffset - 4, newBlock.getSize());

    componentElement->deleteAllTextElements();
    componentElement->addTextElement (newComponent.toBase64Encoding());
    juce::MemoryBlock newHostState;
    juce::AudioProcessor::copyXmlToBinary (*hostXml, newHostState);
    plugin.getInstance().setStateInformation (newHostState.getData(), (int)newHostState.getSize());
    return {};
}

int occurrences (const juce::String& text, const juce::String& line)
{
    int count = 0;
    for (int i = text.indexOf (line); i >= 0; i = text.indexOf (i + 1, line))
        ++count;
    return count;
}

class OrvanePluginEditor : public ::testing::TestWithParam<OrvaneBuild>
{
protected:
    void SetUp() override
    {
        if (!screen.isOpen())
            GTEST_SKIP() << "no display (run the host tests through xvfb-run)";
        juce::String error;
        plugin = HostedPlugin::load (GetParam(), error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepare (48000.0, 512);
    }

    /** Whether the editor's window shows the top strip (title, no widgets) of the background. */
    bool showsBackground (const juce::AudioProcessorEditor& editor, const juce::Image& background) const
    {
        const auto window = editor.getScreenBounds();
        if (window.getWidth() != background.getWidth() || window.getHeight() != background.getHeight())
            return false;
        return meanDifference (screen.capture (window), background, {0, 0, background.getWidth(), 40}) < 6.0;
    }

    X11TestDriver screen;
    std::unique_ptr<HostedPlugin> plugin;
};
} // namespace

TEST_P (OrvanePluginEditor, OpensAndClosesFiftyTimesWhileAudioPlays)
{
    AudioThread audio (*plugin);
    for (int round = 0; round < 50; ++round)
    {
        auto editor = openEditorWindow (*plugin);
        ASSERT_NE (editor, nullptr) << "round " << round;
        deliverMessages (round % 10 == 0 ? 200 : 20);
        EXPECT_GT (editor->getWidth(), 100) << "sized by the skin";
        editor.reset();
        deliverMessages (5);
    }
    // Readings queued for the last editor arrive after it is gone; audio goes on.
    const int blocks = audio.blocksProcessed.load();
    EXPECT_TRUE (deliverMessagesUntil ([&]
                                       { return audio.blocksProcessed.load() > blocks + 10; }))
        << "waited 20 s for audio to go on after the last editor";
    EXPECT_EQ (plugin->getInstance().getActiveEditor(), nullptr);
}

TEST_P (OrvanePluginEditor, ShowsTheSkinWithMovingMetersAndItsButtonsSetTheHostsParameters)
{
    const bool stereo = GetParam() == OrvaneBuild::stereo;
    // A fresh instance: K-20 with ITU-R BS.1770-1 averaging, so one bar shows the summed loudness.
    const ShippedSkin skin (GetParam(), stereo ? "stereo_itu_k20" : "surround_itu_k20", stereo ? "stereo_itu" : "surround_itu");
    ASSERT_NE (skin.document, nullptr) << skin.file.getFullPathName();
    auto* backgroundElement = skin.element ("background");
    ASSERT_NE (backgroundElement, nullptr);
    const auto background = skin.image (*backgroundElement, "image_no_peaks");

    AudioThread audio (*plugin);
    auto editor = openEditorWindow (*plugin);
    ASSERT_NE (editor, nullptr);

    // The skin: the window has the background's size and shows its top strip as the skin draws it.
    ASSERT_TRUE (deliverMessagesUntil ([&]
                                       { return showsBackground (*editor, background); }))
        << "waited 20 s for the editor to show the skin's background " << editor->getScreenBounds().toString();
    const auto window = editor->getScreenBounds();
    const auto first = screen.capture (window);

    // Moving bars and needles: a louder, lopsided signal changes them.
    auto* bar = skin.element ("meter_orvane");
    ASSERT_NE (bar, nullptr);
    const juce::Rectangle<int> barArea (bar->getIntAttribute ("x"), bar->getIntAttribute ("y"),
                                        bar->getIntAttribute ("segment_width"), 520);
    const auto needles = skin.bounds ("meter_stereo", "image");
    if (stereo)
    {
        ASSERT_FALSE (needles.isEmpty());
    }
    audio.leftGain = 0.9f;
    audio.rightGain = 0.02f;
    juce::Image second;
    EXPECT_TRUE (deliverMessagesUntil ([&]
                                       {
                                           second = screen.capture (window);
                                           return differingPixels (first, second, barArea) > 500
                                                  && (!stereo || differingPixels (first, second, needles) > 10); }))
        << "waited 20 s for the bar to follow the level" << (stereo ? " and the stereo needle to lean left" : "");

    if (const auto directory = juce::SystemStats::getEnvironmentVariable ("ORVANE_EDITOR_SCREENSHOTS", {}); directory.isNotEmpty())
    {
        const auto file = juce::File (directory).getChildFile (juce::String ("editor-window-") + (stereo ? "stereo" : "surround") + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (second, stream);
    }

    // Overflows: the overflow label shows its off image while no sample goes beyond 0.9999, and its on
    // image once samples do (noise at 1.5 times full scale). Its count is drawn over the image alike in
    // both states, so the picture is compared with both images and must be the nearer to the right one.
    auto* overflowElement = skin.element ("label_over");
    ASSERT_NE (overflowElement, nullptr);
    const auto overflowOn = skin.image (*overflowElement, "image_on"), overflowOff = skin.image (*overflowElement, "image_off");
    const auto overflowLabel = skin.bounds ("label_over", "image_on");
    ASSERT_FALSE (overflowLabel.isEmpty());
    const auto overflowShowsOn = [&]
    {
        const auto picture = screen.capture (window);
        return meanDifferenceAt (picture, overflowLabel.getPosition(), overflowOn) < meanDifferenceAt (picture, overflowLabel.getPosition(), overflowOff);
    };
    EXPECT_FALSE (overflowShowsOn()) << "the overflow label is on before any sample went beyond 0.9999";
    audio.leftGain = 1.5f;
    EXPECT_TRUE (deliverMessagesUntil (overflowShowsOn)) << "waited 20 s for the overflow label to show its on image";
    audio.leftGain = 0.9f;

    // The buttons: K-14, then RMS, clicked as a user clicks them.
    auto& parameters = plugin->getInstance().getParameters();
    ASSERT_GE (parameters.size(), 2);
    const std::pair<const char*, std::pair<int, float>> clicks[] = {{"button_k14", {0, 2.0f / 3.0f}},
                                                                    {"button_rms", {1, 0.0f}}};
    for (const auto& [name, expected] : clicks)
    {
        const auto button = skin.bounds (name, "image_on");
        ASSERT_FALSE (button.isEmpty()) << name;
        screen.click (window.getPosition() + button.getCentre());
        auto* parameter = parameters[expected.first];
        const auto value = expected.second; // a structured binding cannot be captured in C++17
        EXPECT_TRUE (deliverMessagesUntil ([&]
                                           { return std::abs (parameter->getValue() - value) < 1.0e-4f; }))
            << "waited 20 s for " << name << " to set parameter " << expected.first << " to " << expected.second
            << "; it is " << parameter->getValue();
    }
    editor.reset();
}

TEST_P (OrvanePluginEditor, SkinValidationAndAboutWindowsOpenFromTheButtonsAndDoTheirWork)
{
    const bool stereo = GetParam() == OrvaneBuild::stereo;
    const juce::String group = stereo ? "stereo_itu_k20" : "surround_itu_k20", fallback = stereo ? "stereo_itu" : "surround_itu";
    const ShippedSkin skin (GetParam(), group, fallback), compact (GetParam(), group, fallback, "Compact");
    ASSERT_NE (skin.document, nullptr) << skin.file.getFullPathName();
    ASSERT_NE (compact.document, nullptr) << compact.file.getFullPathName();
    auto* defaultBackground = skin.element ("background");
    auto* compactBackground = compact.element ("background");
    ASSERT_NE (defaultBackground, nullptr);
    ASSERT_NE (compactBackground, nullptr);
    const auto defaultImage = skin.image (*defaultBackground, "image_no_peaks");
    const auto compactImage = compact.image (*compactBackground, "image_no_peaks");
    ASSERT_FALSE (compactImage.isNull());

    const auto savedState = [this]
    {
        // The host keeps the plug-in's own state as base64 text inside its XML.
        juce::MemoryBlock state, component;
        plugin->getInstance().getStateInformation (state);
        const auto* bytes = static_cast<const char*> (state.getData());
        if (state.getSize() > 8)
            if (const auto hostState = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int)state.getSize() - 8)))
                if (auto* element = hostState->getChildByName ("IComponent"))
                    component.fromBase64Encoding (element->getAllSubText().trim());
        return component;
    };
    const auto namesCompact = [] (const juce::MemoryBlock& state)
    {
        const juce::String needle ("Compact");
        const auto* bytes = static_cast<const char*> (state.getData());
        return std::search (bytes, bytes + state.getSize(), needle.toRawUTF8(), needle.toRawUTF8() + needle.length()) != bytes + state.getSize();
    };
    ASSERT_GT (savedState().getSize(), 0u);
    ASSERT_FALSE (namesCompact (savedState()));

    auto editor = openEditorWindow (*plugin);
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (deliverMessagesUntil ([&]
                                       { return showsBackground (*editor, defaultImage); }))
        << "waited 20 s for the editor to show the Default skin";
    const auto firstPicture = screen.capture (editor->getScreenBounds());
    const auto buttonCentre = [&] (const ShippedSkin& shown, const char* name)
    {
        return editor->getScreenBounds().getPosition() + shown.bounds (name, "image_on").getCentre();
    };
    const auto windowOpens = [&] (const char* title)
    {
        return screen.waitForSettledWindow (title);
    };
    const auto windowCloses = [&] (const char* title)
    {
        return deliverMessagesUntil ([&]
                                     { return screen.findWindow (title).isEmpty(); });
    };

    // Skin: the window lists "Compact" first (the folder is read in name order); choose it, Select.
    EXPECT_TRUE (screen.findWindow ("Select skin").isEmpty());
    screen.click (buttonCentre (skin, "button_skin"));
    const auto skinWindow = windowOpens ("Select skin");
    ASSERT_FALSE (skinWindow.isEmpty()) << "waited 20 s for the skin window to open";
    EXPECT_EQ (skinWindow.getWidth(), 150 + 2);
    const auto firstRow = contentOrigin (skinWindow) + juce::Point<int> (75, 10 + 1 + 11);
    ASSERT_TRUE (screen.clickInWindow ("Select skin", firstRow)) << "the window is not the topmost one where it is to be clicked";
    // The chosen row is filled light blue, right of its name.
    const auto rowEnd = contentOrigin (skinWindow) + juce::Point<int> (10 + 130 - 4, 10 + 1 + 2);
    EXPECT_TRUE (deliverMessagesUntil ([&]
                                       { return screen.capture ({rowEnd.x, rowEnd.y, 1, 1}).getPixelAt (0, 0) == juce::Colour (0xad, 0xd8, 0xe6); }))
        << "waited 20 s for the first row to show as selected";
    ASSERT_TRUE (screen.clickInWindow ("Select skin", contentOrigin (skinWindow) + juce::Point<int> (40, skinWindow.getHeight() - 28 - 20))) << "the window is not the topmost one where it is to be clicked";
    EXPECT_TRUE (windowCloses ("Select skin")) << "waited 20 s for Select to close the window";

    EXPECT_TRUE (deliverMessagesUntil ([&]
                                       { return showsBackground (*editor, compactImage); }))
        << "waited 20 s for the editor to show the Compact background at its size " << compactImage.getWidth() << " x "
        << compactImage.getHeight() << "; the window is " << editor->getScreenBounds().toString();
    const auto after = editor->getScreenBounds();
    if (firstPicture.getWidth() == after.getWidth() && firstPicture.getHeight() == after.getHeight())
    {
        EXPECT_GT (differingPixels (firstPicture, screen.capture (after), {0, 0, after.getWidth(), after.getHeight()}), 1000);
    }
    EXPECT_TRUE (namesCompact (savedState())) << "the state the host saves names the chosen skin";

    // Validation: the dialog opens; Validate without a file leaves it open; Cancel closes it.
    screen.click (buttonCentre (compact, "button_validate"));
    const auto validationWindow = windowOpens ("Validation");
    ASSERT_FALSE (validationWindow.isEmpty()) << "waited 20 s for the validation window to open";
    ASSERT_TRUE (screen.clickInWindow ("Validation", contentOrigin (validationWindow) + juce::Point<int> (48, 286))) << "the window is not the topmost one where it is to be clicked";
    // Nothing is to happen: no condition to wait for; the window must still be there after a while.
    deliverMessages (300);
    EXPECT_FALSE (screen.findWindow ("Validation").isEmpty()) << "Validate without a file does nothing";
    ASSERT_TRUE (screen.clickInWindow ("Validation", contentOrigin (validationWindow) + juce::Point<int> (118, 286))) << "the window is not the topmost one where it is to be clicked";
    EXPECT_TRUE (windowCloses ("Validation")) << "waited 20 s for Cancel to close the window";

    // About: the window opens and its Close button closes it.
    screen.click (buttonCentre (compact, "button_about"));
    const auto aboutWindow = windowOpens ("About Orvane");
    ASSERT_FALSE (aboutWindow.isEmpty()) << "waited 20 s for the About window to open";
    // Under Xvfb without a window manager the framework now and then loses the first click in the About
    // window (in about one run of ten, whatever the pauses around it): the click is repeated while the
    // window stays open and on top, and the number of clicks it took is recorded.
    const auto closePoint = aboutWindow.getBottomRight() - juce::Point<int> (1 + 40, 1 + 24);
    int clicks = 0;
    bool closed = false;
    while (!closed && clicks < 3)
    {
        if (!screen.clickInWindow ("About Orvane", closePoint))
            break;
        ++clicks;
        closed = deliverMessagesUntil ([&]
                                       { return screen.findWindow ("About Orvane").isEmpty(); },
                                       5000);
    }
    EXPECT_TRUE (closed || windowCloses ("About Orvane")) << "waited for Close to close the window after " << clicks << " clicks";
    RecordProperty ("aboutCloseClicks", clicks);
    editor.reset();
}

TEST_P (OrvanePluginEditor, ValidationStartedFromTheDialogReportsTheFileAndTheValidateButtonFollowsTheRun)
{
    const bool stereo = GetParam() == OrvaneBuild::stereo;
    const ShippedSkin skin (GetParam(), stereo ? "stereo_itu_k20" : "surround_itu_k20", stereo ? "stereo_itu" : "surround_itu");
    ASSERT_NE (skin.document, nullptr) << skin.file.getFullPathName();
    auto* backgroundElement = skin.element ("background");
    auto* validateElement = skin.element ("button_validate");
    ASSERT_NE (backgroundElement, nullptr);
    ASSERT_NE (validateElement, nullptr);
    const auto background = skin.image (*backgroundElement, "image_no_peaks");
    const auto buttonOn = skin.image (*validateElement, "image_on"), buttonOff = skin.image (*validateElement, "image_off");
    const auto buttonArea = skin.bounds ("button_validate", "image_on");
    ASSERT_FALSE (buttonOn.isNull() || buttonOff.isNull() || buttonArea.isEmpty());

    // Half a second of a 1 kHz sine at half of full scale on every input channel: its samples at the
    // crests are exactly 0.5, so the peak reads 20 log10 (0.5) = -6.02 dBFS, +13.98 dB on the K-20 scale.
    TemporaryFolder temporary;
    const auto wav = temporary.folder.getChildFile ("sine.wav");
    const int channels = plugin->getNumChannels();
    ASSERT_TRUE (writeSineWav (wav, channels, 48000.0, 24000, 0.5f)) << wav.getFullPathName();
    const auto restoreError = restoreWithValidationFile (*plugin, wav);
    ASSERT_TRUE (restoreError.isEmpty()) << restoreError;

    DebugOutputCapture debugOutput;
    AudioThread audio (*plugin);
    // Slower than real time until the button has been seen on, so that a loaded machine cannot reach the
    // run's end first.
    audio.pauseMilliseconds = 20;
    auto editor = openEditorWindow (*plugin);
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (deliverMessagesUntil ([&]
                                       { return showsBackground (*editor, background); }))
        << "waited 20 s for the editor to show the skin";

    // What the Validate button shows, read from the screen with the mouse away from it (so that no mouse-over
    // image hides its state): the pixels of its on or its off image, give or take a little blending.
    const auto validateButtonShows = [&] (const juce::Image& image)
    {
        return meanDifferenceAt (screen.capture (editor->getScreenBounds()), buttonArea.getPosition(), image) < 3.0;
    };
    const auto validateButtonState = [&]() -> const char*
    {
        return validateButtonShows (buttonOn) ? "on" : validateButtonShows (buttonOff) ? "off"
                                                                                       : "neither its on nor its off image";
    };
    screen.moveMouseAway();
    ASSERT_TRUE (deliverMessagesUntil ([&]
                                       { return validateButtonShows (buttonOff); }))
        << "waited 20 s for the Validate button to show off before any run; it shows " << validateButtonState();

    screen.click (editor->getScreenBounds().getPosition() + buttonArea.getCentre());
    const auto dialog = screen.waitForSettledWindow ("Validation");
    ASSERT_FALSE (dialog.isEmpty()) << "waited 20 s for the validation window to open";
    ASSERT_TRUE (screen.clickInWindow ("Validation", contentOrigin (dialog) + juce::Point<int> (48, 286))) << "the window is not the topmost one where it is to be clicked";
    ASSERT_TRUE (deliverMessagesUntil ([&]
                                       { return screen.findWindow ("Validation").isEmpty(); }))
        << "waited 20 s for Validate to close the window";
    screen.moveMouseAway();

    // The report of the default choices (average and peak levels of every channel, readable form) about
    // the file, not the host's noise; the button shows on while the run goes on.
    const auto peakLine = juce::String ("K-20 peak (ch. 1):       +13.98 dB");
    EXPECT_TRUE (deliverMessagesUntil ([&]
                                       { return debugOutput.getText().contains (peakLine) && validateButtonShows (buttonOn); }))
        << "waited 20 s for the report line \"" << peakLine << "\" and the Validate button to show on; the button shows "
        << validateButtonState() << ", the debug output holds:\n"
        << debugOutput.getText().getLastCharacters (3000);
    EXPECT_FALSE (debugOutput.getText().contains ("Stopping validation ...")) << "the run is still on (20 s after the file's end)";

    const auto text = debugOutput.getText();
    EXPECT_TRUE (text.contains ("Audio file: \"" + wav.getFullPathName() + "\""));
    EXPECT_TRUE (text.contains (juce::String (channels) + " channel(s), 48000 Hz, 24 bit"));
    EXPECT_TRUE (text.contains ("Starting validation ..."));
    EXPECT_TRUE (text.contains ("K-20 average (ch. 1):    "));
    EXPECT_TRUE (text.contains ("K-20 peak (ch. " + juce::String (channels) + "):       "));

    // The run ends 20 s of audio after the file's end; the host plays faster from here on. The editor
    // sees the end on a reading ("V-") and shows the button off.
    audio.pauseMilliseconds = 1;
    EXPECT_TRUE (deliverMessagesUntil ([&]
                                       { return debugOutput.getText().contains ("Stopping validation ...") && validateButtonShows (buttonOff); },
                                       120000))
        << "waited 120 s for the run to end and the Validate button to show off; the button shows "
        << validateButtonState() << ", the debug output ends with:\n"
        << debugOutput.getText().getLastCharacters (3000);
    const auto finalText = debugOutput.getText();
    EXPECT_EQ (occurrences (finalText, "Starting validation ..."), 1);
    EXPECT_EQ (occurrences (finalText, "Stopping validation ..."), 1);
    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginEditor, ::testing::Values (OrvaneBuild::stereo, OrvaneBuild::surround),
                          [] (const auto& info)
                          { return info.param == OrvaneBuild::stereo ? "Stereo" : "Surround"; });
