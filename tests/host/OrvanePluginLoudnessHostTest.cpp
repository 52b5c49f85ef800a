// The loudness of the built bundles against orvane-validate's: one programme-like file played through
// the plug-in, loaded through JUCE's VST3 and LV2 hosting, by a validation run started from its editor
// in a real X window (Xvfb in the test run), reporting the value "Loudness" and the maximum true peak;
// and the same file measured by `orvane-validate --json`. The integrated loudness, the range, the
// maxima of momentary and short-term loudness and the maximum true peak agree within 0.05 LU / dB.
// Without a display the tests are skipped.
#include <gtest/gtest.h>
#include "DebugOutputCapture.h"
#include "HostedLv2Plugin.h"
#include "HostedPlugin.h"
#include "ShippedSkin.h"
#include "X11TestDriver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <thread>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The validation window's content size and the bounds of its "Validate" button inside it.
const juce::Point<int> validationContentSize (175, 310);
const juce::Rectangle<int> validateButtonInContent (18, 276, 60, 20);

// The file: 12.8 s of three sines and noise stepping through -28, -18 and -24 dB, then 3.2 s of
// silence, so that the report after the file's end (the run plays silence after it) measures what
// the file holds: the loudness windows over the signal's end lie within the file.
constexpr double signalSeconds = 12.8, fileSeconds = 16.0;

bool writeProgramme (const juce::File& file, int channels)
{
    const int length = juce::roundToInt (fileSeconds * sampleRate), signalLength = juce::roundToInt (signalSeconds * sampleRate);
    const float channelGains[] = {1.0f, 0.8f, 0.6f, 0.9f, 0.5f, 0.7f};
    juce::AudioBuffer<float> audio (channels, length);
    audio.clear();
    juce::Random random (3341);
    const double pi = juce::MathConstants<double>::pi;
    for (int n = 0; n < signalLength; ++n)
    {
        const double t = n / sampleRate;
        const double level = std::pow (10.0, (t < 4.0 ? -28.0 : t < 8.0 ? -18.0
                                                                        : -24.0) /
                                                 20.0);
        const double tones = std::sin (2.0 * pi * 220.0 * t) + 0.5 * std::sin (2.0 * pi * 1000.0 * t) + 0.25 * std::sin (2.0 * pi * 3100.0 * t);
        for (int c = 0; c < channels; ++c)
            audio.setSample (c, n, (float)(level * channelGains[c] * (tones + 0.6 * (random.nextDouble() * 2.0 - 1.0))));
    }

    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (file), sampleRate, (unsigned int)channels, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, length);
}

/** orvane-validate's JSON line of the file, or an empty var. */
juce::var measureWithTool (const juce::File& file)
{
    juce::ChildProcess tool;
    if (!tool.start (juce::StringArray{ORVANE_VALIDATE_PATH, "--json", file.getFullPathName()}, juce::ChildProcess::wantStdOut))
        return {};
    const auto output = tool.readAllProcessOutput();
    return tool.waitForProcessToFinish (60000) && tool.getExitCode() == 0 ? juce::JSON::parse (output) : juce::var();
}

//==============================================================================
/** A reading of the CSV report: a number, "-inf", "+inf" or "nan". */
double numberOf (const juce::String& field)
{
    return std::strtod (field.toRawUTF8(), nullptr);
}

/** The CSV report on the debug output, read back: for each timecode the values by column. */
std::map<double, std::map<juce::String, double>> parseCsvReport (const juce::StringArray& lines)
{
    std::map<double, std::map<juce::String, double>> reports;
    juce::StringArray columns;
    for (const auto& line : lines)
    {
        auto fields = juce::StringArray::fromTokens (line, "\t", "");
        for (auto& field : fields)
            field = field.unquoted();
        if (line.startsWith ("\"timecode\"\t"))
            columns = fields;
        else if (!columns.isEmpty() && line.startsWithChar ('"') && fields.size() >= columns.size())
        {
            const auto& timecode = fields[0];
            const double seconds = timecode.upToFirstOccurrenceOf (":", false, false).getIntValue() * 60.0 + timecode.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
            for (int i = 1; i < columns.size(); ++i)
                if (columns[i].isNotEmpty())
                    reports[seconds][columns[i]] = numberOf (fields[i]);
        }
    }
    return reports;
}

/** What the report of a whole run says: the loudness after the file and the maxima over the run. */
struct PluginLoudness
{
    double integrated, range, maxMomentary, maxShortTerm, maxTruePeak;
};

PluginLoudness loudnessOf (const std::map<double, std::map<juce::String, double>>& reports, double after)
{
    const double lowest = -std::numeric_limits<double>::infinity();
    PluginLoudness result{std::nan (""), std::nan (""), lowest, lowest, lowest};
    for (const auto& [seconds, values] : reports)
    {
        for (const auto& [column, value] : values)
        {
            if (column == "mom" && value > result.maxMomentary)
                result.maxMomentary = value;
            if (column == "sht" && value > result.maxShortTerm)
                result.maxShortTerm = value;
            if (column.startsWith ("mxt_") && value > result.maxTruePeak)
                result.maxTruePeak = value;
        }
        if (seconds >= after && std::isnan (result.integrated))
        {
            result.integrated = values.count ("int") != 0 ? values.at ("int") : std::nan ("");
            result.range = values.count ("lra") != 0 ? values.at ("lra") : std::nan ("");
        }
    }
    return result;
}

//==============================================================================
/** The host's audio thread: plays noise into the plug-in block by block, a few times faster than
    real time, until it is stopped; a validation run replaces this input with its file. */
template <typename Hosted>
class HostAudioThread
{
public:
    explicit HostAudioThread (Hosted& pluginToPlay) :
        plugin (pluginToPlay), thread ([this]
                                       { run(); }) {}
    ~HostAudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> block (plugin.getNumChannels(), blockSize);
        juce::Random random (11);
        while (!stopping)
        {
            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
            plugin.process (block);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    Hosted& plugin;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

/** The plug-in's settings as a host hands them back: the VST3 host's state with the component part
    replaced, or the LV2 host's state with the plug-in's state string replaced. */
juce::MemoryBlock vst3StateWith (const juce::MemoryBlock& hostState, const juce::XmlElement& settings)
{
    juce::MemoryBlock component, result;
    juce::AudioProcessor::copyXmlToBinary (settings, component);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
        {
            element->deleteAllTextElements();
            element->addTextElement (component.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
        }
    return result;
}

double meanDifference (const juce::Image& picture, const juce::Image& expected)
{
    double sum = 0.0;
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            const auto p = picture.getPixelAt (x, y), e = expected.getPixelAt (x, y);
            sum += std::abs (p.getRed() - e.getRed()) + std::abs (p.getGreen() - e.getGreen()) + std::abs (p.getBlue() - e.getBlue());
        }
    return sum / (3.0 * juce::jmax (1, expected.getWidth() * expected.getHeight()));
}

bool isYellow (juce::Colour colour)
{
    return colour.getRed() > 180 && colour.getGreen() > 180 && colour.getBlue() < 100;
}

//==============================================================================
struct LoudnessCase
{
    OrvaneBuild build;
    bool lv2;
    const char* name;
};

void PrintTo (const LoudnessCase& loudnessCase, std::ostream* stream)
{
    *stream << loudnessCase.name;
}

class OrvanePluginLoudness : public ::testing::TestWithParam<LoudnessCase>
{
protected:
    void SetUp() override
    {
        if (!screen.isOpen())
            GTEST_SKIP() << "no display (run the host tests through xvfb-run)";
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** Loads the bundle, restores a state that chooses the file, the loudness and maximum true peak
        values in CSV and the mode "Normal", opens the editor, starts the run from its validation window
        and returns the report's lines once it has passed the file's end (empty, with a failure noted,
        when a step fails). */
    template <typename Hosted>
    juce::StringArray runValidation (Hosted& plugin, OrvaneBuild build, const juce::File& file, bool lv2,
                                     DebugOutputCapture& debugOutput)
    {
        juce::MemoryBlock hostState;
        plugin.getInstance().getStateInformation (hostState);
        auto settings = lv2 ? HostedLv2Plugin::settingsIn (hostState) : HostedPlugin::settingsIn (HostedPlugin::componentStateOf (hostState));
        EXPECT_NE (settings, nullptr);
        if (settings == nullptr)
            return {};
        const std::pair<const char*, juce::var> values[] = {
            {"metering_mode", 0}, {"validation_file", file.getFullPathName()}, {"validation_audio_channel", -1}, {"validate_average_meter_level", 0}, {"validate_peak_meter_level", 0}, {"validate_maximum_true_peak_level", 1}, {"validate_loudness", 1}, {"validation_output_format", 1}, {"skin", "Default"}};
        for (const auto& [tag, value] : values)
        {
            auto* element = settings->getChildByName (tag);
            EXPECT_NE (element, nullptr) << tag;
            if (element == nullptr)
                return {};
            element->setAttribute ("value", value.toString());
        }
        const auto restored = lv2 ? HostedLv2Plugin::stateWithSettings (hostState, *settings) : vst3StateWith (hostState, *settings);
        EXPECT_GT (restored.getSize(), 0u);
        plugin.getInstance().setStateInformation (restored.getData(), (int)restored.getSize());
        plugin.prepare (sampleRate, blockSize);
        HostAudioThread<Hosted> audio (plugin);

        const juce::String group = build == OrvaneBuild::stereo ? "stereo_itu" : "surround_itu";
        const ShippedSkin skin (build, group + "_normal", group);
        const auto validateButton = skin.bounds ("button_validate", "image_off");
        EXPECT_FALSE (validateButton.isEmpty());
        const auto validateImage = skin.image (*skin.element ("button_validate"), "image_off");

        X11TestDriver::ignoreXErrors();
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.getInstance().createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        if (editor == nullptr)
            return {};
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        X11TestDriver::ignoreXErrors();

        // Once the button is drawn, the window takes clicks. An embedded LV2 UI may need its host
        // window sized anew before it shows (as the LV2 editor test explains).
        const auto onScreen = [&]
        { return validateButton + editor->getScreenBounds().getPosition(); };
        int polls = 0;
        const bool shown = X11TestDriver::deliverMessagesUntil ([&]
                                                                {
                                                                    if (lv2 && ++polls % 20 == 0)
                                                                    {
                                                                        const auto size = editor->getLocalBounds();
                                                                        editor->setSize (size.getWidth() + 1, size.getHeight());
                                                                        editor->setSize (size.getWidth(), size.getHeight());
                                                                    }
                                                                    return meanDifference (screen.capture (onScreen()), validateImage) < 6.0; },
                                                                20000);
        EXPECT_TRUE (shown) << "the editor shows the skin's Validate button at " << validateButton.toString();
        if (!shown)
            return {};

        screen.click (onScreen().getCentre());
        const auto window = screen.waitForWindow ("Validation", 20000);
        EXPECT_FALSE (window.isEmpty()) << "the validation window opens";
        if (window.isEmpty())
            return {};
        const auto dialogButton = X11TestDriver::contentOriginOf (window, validationContentSize) + validateButtonInContent.getCentre();
        EXPECT_TRUE (X11TestDriver::deliverMessagesUntil ([&]
                                                          { return isYellow (screen.capture ({dialogButton.x - 22, dialogButton.y - 7, 1, 1}).getPixelAt (0, 0)); },
                                                          20000))
            << "the window shows its yellow Validate button at " << dialogButton.toString();
        screen.click (dialogButton);
        EXPECT_TRUE (screen.waitForWindowToClose ("Validation", 20000)) << "Validate closes the window";

        const bool passed = X11TestDriver::deliverMessagesUntil ([&]
                                                                 { const auto reports = parseCsvReport (debugOutput.getLines()); return !reports.empty() && reports.rbegin()->first >= fileSeconds + 1.0; },
                                                                 120000);
        EXPECT_TRUE (passed) << "reports up to 1 s after the file's end appear on the debug output";
        audio.stop();
        editor.reset();
        return debugOutput.getLines();
    }

    X11TestDriver screen;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("orvane-loudness-" + juce::String ((int)::getpid()) + "-", "", false);
};

const LoudnessCase loudnessCases[] = {
    {OrvaneBuild::stereo, false, "Stereo_VST3"},
    {OrvaneBuild::surround, false, "Surround_VST3"},
    {OrvaneBuild::stereo, true, "Stereo_LV2"},
    {OrvaneBuild::surround, true, "Surround_LV2"},
};
} // namespace

TEST_P (OrvanePluginLoudness, AValidationRunReadsTheLoudnessTheCommandLineMeasures)
{
    const auto& test = GetParam();
    const int channels = test.build == OrvaneBuild::stereo ? 2 : 6;
    const auto file = folder.getChildFile ("programme.wav");
    ASSERT_TRUE (writeProgramme (file, channels));

    const auto tool = measureWithTool (file);
    ASSERT_TRUE (tool.isObject()) << "orvane-validate --json measures the file";

    DebugOutputCapture debugOutput;
    juce::String error;
    juce::StringArray lines;
    if (test.lv2)
    {
        auto plugin = HostedLv2Plugin::load (test.build, error, sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr) << error;
        lines = runValidation (*plugin, test.build, file, true, debugOutput);
    }
    else
    {
        auto plugin = HostedPlugin::load (test.build, error, sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr) << error;
        lines = runValidation (*plugin, test.build, file, false, debugOutput);
    }
    ASSERT_FALSE (lines.isEmpty());
    for (const auto& line : lines)
        EXPECT_FALSE (line.contains ("WARNING")) << line;

    const auto plugin = loudnessOf (parseCsvReport (lines), fileSeconds + 0.5);
    const std::pair<const char*, double> compared[] = {
        {"integrated_lufs", plugin.integrated}, {"loudness_range_lu", plugin.range}, {"max_momentary_lufs", plugin.maxMomentary}, {"max_short_term_lufs", plugin.maxShortTerm}, {"max_true_peak_dbtp", plugin.maxTruePeak}};
    for (const auto& [key, value] : compared)
    {
        ASSERT_TRUE (tool.hasProperty (key)) << key;
        EXPECT_NEAR (value, (double)tool[key], 0.05) << key;
    }
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginLoudness, ::testing::ValuesIn (loudnessCases),
                          [] (const auto& info)
                          { return std::string (info.param.name); });
