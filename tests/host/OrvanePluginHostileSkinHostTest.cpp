// The built stereo bundle's editor in a real window, in copies of the bundle spoiled as a careless or
// hostile user would spoil them: a broken or deeply nested Default.skin, broken, huge or out-of-folder
// images, FIFOs as default-skin files, the FFTW library missing or not a library. The host must not
// crash or hang, the log must say what is wrong, and the editor must show a skin (falling back to
// Compact) and, for FFTW, say so in its window. Without a display the tests are skipped.
#include <gtest/gtest.h>
#include "DebugOutputCapture.h"
#include "HostedPlugin.h"
#include "X11TestDriver.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The places inside a copied bundle that the cases spoil. */
struct BundleCopy
{
    explicit BundleCopy (const juce::File& root)
    {
        const auto original = HostedPlugin::bundleOf (OrvaneBuild::stereo);
        bundle = root.getChildFile (original.getFileName());
        original.copyDirectoryTo (bundle);
        const auto moduleFolder = HostedPlugin::moduleFileOf (OrvaneBuild::stereo).getParentDirectory();
        const auto copiedModuleFolder = bundle.getChildFile (moduleFolder.getRelativePathFrom (original));
        skins = copiedModuleFolder.getChildFile ("orvane/skins");
        fftw = copiedModuleFolder.getChildFile ("orvane/fftw");
        configHome = root.getChildFile ("config");
        configHome.createDirectory();
    }

    /** Every PNG of a skin's image folder whose name starts with prefix. */
    juce::Array<juce::File> images (const juce::String& skin, const juce::String& prefix = {}) const
    {
        return skins.getChildFile (skin).findChildFiles (juce::File::findFiles, false, prefix + "*.png");
    }

    juce::File bundle, skins, fftw, configHome;
};

/** CRC-32 of the PNG format (the reflected polynomial 0xedb88320), bit by bit. */
juce::uint32 crc32 (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

/** Rewrites a PNG's header to claim another size, its checksum kept right. */
void claimSize (const juce::File& png, juce::uint32 width, juce::uint32 height)
{
    juce::MemoryBlock data;
    png.loadFileAsData (data);
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    for (auto [offset, value] : {std::pair<int, juce::uint32>{16, width}, {20, height}})
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = (juce::uint8) (value >> (24 - 8 * i));
    const auto crc = crc32 (bytes + 12, 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = (juce::uint8) (crc >> (24 - 8 * i));
    png.replaceWithData (data.getData(), data.getSize());
}

void truncate (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    file.replaceWithData (data.getData(), data.getSize() / 2);
}

void makeFifo (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteRecursively();
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0) << file.getFullPathName();
}

struct HostileCase
{
    const char* name;
    std::function<void (const BundleCopy&)> spoil;
    std::vector<const char*> expectedLogTexts;
    const char* skinShown;           // the skin file the editor ends with
    bool noticeShown;                // the red band across the top that names a problem
    bool expandAfterOpening = false; // the host turns "Expand meter" on once the editor is open
};

void PrintTo (const HostileCase& hostileCase, std::ostream* stream)
{
    *stream << hostileCase.name;
}

class OrvanePluginHostileSkin : public ::testing::TestWithParam<HostileCase>
{
protected:
    void SetUp() override
    {
        if (!screen.isOpen())
            GTEST_SKIP() << "no display (run the host tests through xvfb-run)";
    }

    /** Share of the pixels in the editor's top strip that are the notice's dark red. */
    double redShareOfTopStrip (const juce::AudioProcessorEditor& editor) const
    {
        const auto strip = editor.getScreenBounds().withHeight (5); // above the text
        const auto picture = screen.capture (strip);
        int red = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto p = picture.getPixelAt (x, y);
                red += p.getRed() > 110 && p.getGreen() < 60 && p.getBlue() < 60 ? 1 : 0;
            }
        return red / (double)(picture.getWidth() * picture.getHeight());
    }

    X11TestDriver screen;
};
} // namespace

TEST_P (OrvanePluginHostileSkin, DoesNotCrashOrHangLogsWhatIsWrongAndShowsASkin)
{
    const auto& c = GetParam();
    juce::TemporaryFile root;
    root.getFile().createDirectory();
    BundleCopy copy (root.getFile());
    ASSERT_TRUE (copy.skins.getChildFile ("Default.skin").existsAsFile()) << copy.skins.getFullPathName();
    c.spoil (copy);

    // The plug-in reads the user's default-skin file from here.
    ::setenv ("XDG_CONFIG_HOME", copy.configHome.getFullPathName().toRawUTF8(), 1);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    {
        DebugOutputCapture debugOutput;
        juce::String error;
        auto plugin = HostedPlugin::loadBundle (copy.bundle, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepare (48000.0, 512);

        X11TestDriver::ignoreXErrors();
        editor.reset (plugin->getInstance().createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        X11TestDriver::ignoreXErrors();

        if (c.expandAfterOpening)
            plugin->getInstance().getParameters()[2]->setValueNotifyingHost (1.0f);

        // Messages that follow the host's change arrive through the message loop.
        X11TestDriver::deliverMessagesUntil ([&]
                                             {
            const auto soFar = debugOutput.getText();
            return std::all_of (c.expectedLogTexts.begin(), c.expectedLogTexts.end(), [&] (const char* t) { return soFar.contains (t); }); },
                                             20000);
        const auto text = debugOutput.getText();
        for (const auto* expected : c.expectedLogTexts)
            EXPECT_TRUE (text.contains (expected)) << expected << "\n"
                                                   << text.getLastCharacters (4000);

        // The last skin file the editor loaded is the one it shows.
        EXPECT_TRUE (text.fromLastOccurrenceOf ("[Skin] loading file", false, false).startsWith (juce::String (" \"") + c.skinShown + "\""))
            << text.getLastCharacters (4000);
        EXPECT_GT (editor->getWidth(), 100) << "sized by a skin's background";
        EXPECT_LE (editor->getWidth(), 4096);

        if (c.noticeShown)
            EXPECT_TRUE (X11TestDriver::deliverMessagesUntil ([&]
                                                              { return redShareOfTopStrip (*editor) > 0.5; },
                                                              20000))
                << "the notice is drawn across the top of the window";
        else
            EXPECT_LT (redShareOfTopStrip (*editor), 0.5) << "no notice without a problem to show";

        editor.reset();
        plugin.reset();
    }
    ::unsetenv ("XDG_CONFIG_HOME");
}

INSTANTIATE_TEST_SUITE_P (
    Cases, OrvanePluginHostileSkin,
    ::testing::Values (
        HostileCase{"malformedDefaultSkin", [] (const BundleCopy& b)
                    { truncate (b.skins.getChildFile ("Default.skin")); },
                    {"Default.skin\" is not a valid skin: malformed XML at line", "[Skin] skin \"Default\" cannot be used: trying \"Compact\""},
                    "Compact.skin",
                    false},
        HostileCase{"defaultSkinNested50000Deep", [] (const BundleCopy& b)
                    { b.skins.getChildFile ("Default.skin").replaceWithText ("<orvane-skin version=\"1.4\" path=\"Default\"><default/>" + juce::String::repeatedString ("<a>", 50000) + "</orvane-skin>"); },
                    {"is not a valid skin: malformed XML at line 1: elements nested more than 32 deep"},
                    "Compact.skin",
                    false},
        HostileCase{"truncatedImages", [] (const BundleCopy& b)
                    {
                         for (const auto& image : b.images ("Default"))
                             truncate (image); },
                    {"png\" refused: not a readable PNG", "[Skin] skin \"Default\" cannot be used: trying \"Compact\""},
                    "Compact.skin",
                    false},
        HostileCase{"backgroundsClaiming20000Square", [] (const BundleCopy& b)
                    {
                         for (const auto& image : b.images ("Default", "background"))
                             claimSize (image, 20000, 20000); },
                    {"png\" refused: 20000 x 20000 pixels exceeds the limit"},
                    "Compact.skin",
                    false},
        HostileCase{"expandedBackgroundsBrokenOnlyAfterAChange", [] (const BundleCopy& b)
                    {
                        for (const auto& image : b.images ("Default", "background"))
                            if (image.getFileName().contains ("_expanded_"))
                                truncate (image);
                    },
                    {"expanded_no_peaks.png\" refused: not a readable PNG", "[Skin] skin \"Default\" cannot be used: trying \"Compact\""},
                    "Compact.skin",
                    false,
                    true},
        HostileCase{"imagePathsLeavingTheFolder", [] (const BundleCopy& b)
                    {
                         const auto file = b.skins.getChildFile ("Default.skin");
                         file.replaceWithText (file.loadFileAsString().replace ("=\"background", "=\"../../../../../../etc/passwd#")); },
                    {"[Skin] image file \"../../../../../../etc/passwd#", "refused: outside the skin's folder"},
                    "Compact.skin",
                    false},
        HostileCase{"defaultSkinFilesAreFifos", [] (const BundleCopy& b)
                    {
                         makeFifo (b.skins.getChildFile ("default_skin.ini"));
                         makeFifo (b.configHome.getChildFile ("orvane/default_skin.ini")); },
                    {"default_skin.ini\" skipped: not a regular file"},
                    "Default.skin",
                    false},
        HostileCase{"fftwMissing", [] (const BundleCopy& b)
                    { b.fftw.deleteRecursively(); },
                    {"[Orvane] editor: FFTW library missing: "},
                    "Default.skin",
                    true},
        HostileCase{"fftwNotALibrary", [] (const BundleCopy& b)
                    {
                         for (const auto& library : b.fftw.findChildFiles (juce::File::findFiles, false))
                             library.replaceWithText ("not a shared library"); },
                    {"[Orvane] editor: FFTW library cannot be loaded: "},
                    "Default.skin",
                    true}),
    [] (const auto& info)
    { return std::string (info.param.name); });
