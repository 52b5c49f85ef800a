// The built bundles' editor in a real window (an X server, Xvfb in the test run), as a DAW shows it:
// opened and closed many times while audio is processed, showing the skin with moving bars and needles,
// and its buttons changing the parameters the host sees. Without a display the tests are skipped.
#include <gtest/gtest.h>
#include "HostedPlugin.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
void deliverMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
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
            std::this_thread::sleep_for (std::chrono::milliseconds (8));
        }
    }

    HostedPlugin& plugin;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

/** Ignores X errors, as hosts do: without a window manager some window-manager atoms do not exist, and
    the framework asks for them. */
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

/** Opens the plug-in's editor in a top-level window at the top-left corner of the screen. */
std::unique_ptr<juce::AudioProcessorEditor> openEditorWindow (HostedPlugin& plugin)
{
    XSetErrorHandler (ignoreXError);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.getInstance().createEditorIfNeeded());
    if (editor == nullptr)
        return {};
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

/** A shipped skin inside a bundle ("Default" unless named), read the way the plug-in reads it: an element comes
    from the current group, else the fallback group, else "default". */
class ShippedSkin
{
public:
    ShippedSkin (OrvaneBuild build, const juce::String& currentGroup, const juce::String& fallbackGroup,
                 const juce::String& skinName = "Default") :
        file (HostedPlugin::moduleFileOf (build).getParentDirectory().getChildFile ("orvane/skins/" + skinName + ".skin")),
        document (juce::XmlDocument::parse (file))
    {
        if (document != nullptr)
            for (const auto& name : {currentGroup, fallbackGroup, juce::String ("default")})
                if (auto* group = document->getChildByName (name))
                    groups.add (group);
    }

    const juce::XmlElement* element (const juce::String& name) const
    {
        for (auto* group : groups)
            if (auto* found = group->getChildByName (name))
                return found;
        return nullptr;
    }

    juce::Image image (const juce::XmlElement& element, const juce::String& attribute) const
    {
        const auto folder = file.getSiblingFile (document->getStringAttribute ("path"));
        return juce::ImageFileFormat::loadFrom (folder.getChildFile (element.getStringAttribute (attribute)));
    }

    /** Bounds of an element whose size is that of one of its images. */
    juce::Rectangle<int> bounds (const juce::String& name, const juce::String& imageAttribute) const
    {
        auto* e = element (name);
        if (e == nullptr)
            return {};
        const auto picture = image (*e, imageAttribute);
        auto y = e->getIntAttribute ("y");
        // A skin may count y from the bottom of its background.
        if (document->getStringAttribute ("origin_of_y") == "bottom")
            if (auto* background = element ("background"))
                y = image (*background, "image_no_peaks").getHeight() - y - picture.getHeight();
        return {e->getIntAttribute ("x"), y, picture.getWidth(), picture.getHeight()};
    }

    juce::File file;
    std::unique_ptr<juce::XmlElement> document;
    juce::Array<const juce::XmlElement*> groups;
};

/** The X server's screen, read back and driven like a user's mouse. */
class Screen
{
public:
    Screen() :
        display (XOpenDisplay (nullptr)) {}
    ~Screen()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    juce::Image capture (juce::Rectangle<int> area) const
    {
        juce::Image result (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        XImage* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                  (unsigned)area.getWidth(), (unsigned)area.getHeight(), AllPlanes, ZPixmap);
        if (shot == nullptr)
            return result;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (shot, x, y);
                result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
            }
        XDestroyImage (shot);
        return result;
    }

    void click (juce::Point<int> position) const
    {
        XTestFakeMotionEvent (display, -1, position.x, position.y, CurrentTime);
        XFlush (display);
        deliverMessages (100);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        deliverMessages (100);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        deliverMessages (400);
    }

    /** Bounds of the shown top-level window with the given title (the plug-in's own windows are
        found this way: its framework is not the host's), or empty if there is none. */
    juce::Rectangle<int> findWindow (const juce::String& title) const
    {
        XSync (display, False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        juce::Rectangle<int> found;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return found;
        for (unsigned int i = 0; i < count && found.isEmpty(); ++i)
        {
            // The framework stores the title as UTF-8 text, which XFetchName does not return.
            XWindowAttributes attributes;
            XTextProperty name{};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                && XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                if (title == juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int)name.nitems))
                    found = {attributes.x, attributes.y, attributes.width, attributes.height};
            }
            if (name.value != nullptr)
                XFree (name.value);
        }
        if (children != nullptr)
            XFree (children);
        return found;
    }

private:
    Display* display;
};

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

    Screen screen;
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
    deliverMessages (300);
    EXPECT_GT (audio.blocksProcessed.load(), blocks);
    EXPECT_EQ (plugin->getInstance().getActiveEditor(), nullptr);
}

TEST_P (OrvanePluginEditor, ShowsTheSkinWithMovingMetersAndItsButtonsSetTheHostsParameters)
{
    const bool stereo = GetParam() == OrvaneBuild::stereo;
    // A fresh instance: K-20 with ITU-R BS.1770-1 averaging, so one bar shows the summed loudness.
    const ShippedSkin skin (GetParam(), stereo ? "stereo_itu_k20" : "surround_itu_k20", stereo ? "stereo_itu" : "surround_itu");
    ASSERT_NE (skin.document, nullptr) << skin.file.getFullPathName();

    AudioThread audio (*plugin);
    auto editor = openEditorWindow (*plugin);
    ASSERT_NE (editor, nullptr);
    deliverMessages (1500);

    const auto window = editor->getScreenBounds();
    const auto first = screen.capture (window);

    // The skin: the background's top strip (title, no widgets) is on screen as the skin draws it.
    auto* backgroundElement = skin.element ("background");
    ASSERT_NE (backgroundElement, nullptr);
    const auto background = skin.image (*backgroundElement, "image_no_peaks");
    EXPECT_EQ (window.getWidth(), background.getWidth());
    EXPECT_EQ (window.getHeight(), background.getHeight());
    EXPECT_LT (meanDifference (first, background, {0, 0, background.getWidth(), 40}), 6.0);

    // Moving bars and needles: a louder, lopsided signal changes them.
    audio.leftGain = 0.9f;
    audio.rightGain = 0.02f;
    deliverMessages (2500);
    const auto second = screen.capture (window);

    auto* bar = skin.element ("meter_orvane");
    ASSERT_NE (bar, nullptr);
    const juce::Rectangle<int> barArea (bar->getIntAttribute ("x"), bar->getIntAttribute ("y"),
                                        bar->getIntAttribute ("segment_width"), 520);
    EXPECT_GT (differingPixels (first, second, barArea), 500) << "the bar follows the level";
    if (stereo)
    {
        const auto needles = skin.bounds ("meter_stereo", "image");
        ASSERT_FALSE (needles.isEmpty());
        EXPECT_GT (differingPixels (first, second, needles), 10) << "the stereo needle leans left";
    }

    if (const auto directory = juce::SystemStats::getEnvironmentVariable ("ORVANE_EDITOR_SCREENSHOTS", {}); directory.isNotEmpty())
    {
        const auto file = juce::File (directory).getChildFile (juce::String ("editor-window-") + (stereo ? "stereo" : "surround") + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (second, stream);
    }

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
        EXPECT_NEAR (parameters[expected.first]->getValue(), expected.second, 1.0e-4f) << name;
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
    auto* compactBackground = compact.element ("background");
    ASSERT_NE (compactBackground, nullptr);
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
    deliverMessages (1000);
    const auto before = editor->getScreenBounds();
    const auto firstPicture = screen.capture (before);
    const auto buttonCentre = [&] (const ShippedSkin& shown, const char* name)
    {
        return editor->getScreenBounds().getPosition() + shown.bounds (name, "image_on").getCentre();
    };

    // Skin: the window lists "Compact" first (the folder is read in name order); choose it, Select.
    EXPECT_TRUE (screen.findWindow ("Select skin").isEmpty());
    screen.click (buttonCentre (skin, "button_skin"));
    deliverMessages (500);
    const auto skinWindow = screen.findWindow ("Select skin");
    ASSERT_FALSE (skinWindow.isEmpty()) << "the skin window opens";
    EXPECT_EQ (skinWindow.getWidth(), 150 + 2);
    screen.click (contentOrigin (skinWindow) + juce::Point<int> (75, 10 + 1 + 11));
    screen.click (contentOrigin (skinWindow) + juce::Point<int> (40, skinWindow.getHeight() - 28 - 20));
    deliverMessages (1500);
    EXPECT_TRUE (screen.findWindow ("Select skin").isEmpty()) << "Select closes the window";

    const auto after = editor->getScreenBounds();
    EXPECT_EQ (after.getWidth(), compactImage.getWidth());
    EXPECT_EQ (after.getHeight(), compactImage.getHeight());
    const auto secondPicture = screen.capture (after);
    EXPECT_LT (meanDifference (secondPicture, compactImage, {0, 0, compactImage.getWidth(), 40}), 6.0) << "the Compact background is shown";
    if (before.getWidth() == after.getWidth() && before.getHeight() == after.getHeight())
    {
        EXPECT_GT (differingPixels (firstPicture, secondPicture, {0, 0, after.getWidth(), after.getHeight()}), 1000);
    }
    EXPECT_TRUE (namesCompact (savedState())) << "the state the host saves names the chosen skin";

    // Validation: the dialog opens; Validate without a file leaves it open; Cancel closes it.
    screen.click (buttonCentre (compact, "button_validate"));
    deliverMessages (500);
    const auto validationWindow = screen.findWindow ("Validation");
    ASSERT_FALSE (validationWindow.isEmpty()) << "the validation window opens";
    screen.click (contentOrigin (validationWindow) + juce::Point<int> (48, 266));
    deliverMessages (500);
    EXPECT_FALSE (screen.findWindow ("Validation").isEmpty()) << "Validate without a file does nothing";
    screen.click (contentOrigin (validationWindow) + juce::Point<int> (118, 266));
    deliverMessages (500);
    EXPECT_TRUE (screen.findWindow ("Validation").isEmpty()) << "Cancel closes the window";

    // About: the window opens and its Close button closes it.
    screen.click (buttonCentre (compact, "button_about"));
    deliverMessages (1500);
    const auto aboutWindow = screen.findWindow ("About Orvane");
    ASSERT_FALSE (aboutWindow.isEmpty()) << "the About window opens";
    screen.click (aboutWindow.getBottomRight() - juce::Point<int> (1 + 40, 1 + 24));
    deliverMessages (500);
    EXPECT_TRUE (screen.findWindow ("About Orvane").isEmpty()) << "Close closes the window";
    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginEditor, ::testing::Values (OrvaneBuild::stereo, OrvaneBuild::surround),
                          [] (const auto& info)
                          { return info.param == OrvaneBuild::stereo ? "Stereo" : "Surround"; });
