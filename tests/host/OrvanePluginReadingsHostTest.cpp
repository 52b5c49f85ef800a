// The built bundles' readings, as a user gets them from a DAW: a project state fills the validation
// window, the editor's Validate button opens it in a real X window (Xvfb in the test run), its "Validate"
// plays a generated file through the meter in place of the host's input, and the report on the debug
// output carries the peak, true peak, average (RMS and ITU-R BS.1770-1), maxima, stereo value and
// correlation that the signal's arithmetic and the standards give. Without a display the tests are skipped.
#include <gtest/gtest.h>
#include "DebugOutputCapture.h"
#include "HostedPlugin.h"
#include "ShippedSkin.h"
#include "X11TestDriver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float meterFloorDb = -113.0203f;

// The validation window's content size and the bounds of its "Validate" button inside it, as the
// plug-in lays them out.
const juce::Point<int> validationContentSize (175, 310);
const juce::Rectangle<int> validateButtonInContent (18, 276, 60, 20);

float decibels (double linear)
{
    return linear > 0.0 ? (float)(20.0 * std::log10 (linear)) : meterFloorDb;
}

//==============================================================================
// The test signal. Every channel carries one tone at its own level (or nothing), switched on at a given
// time; all tones swell to 1.8 times their level for the first quarter second, so that the maxima differ
// from the readings once the bars have fallen back.
enum class Tone
{
    none,
    sine1k,       // 1 kHz, sine phase: at 48 kHz the samples 12 + 24 k lie on its crests
    quarterRate45 // fs/4 sampled 45 degrees off its crests: every sample is +-amplitude / sqrt 2
};

struct Channel
{
    Tone tone = Tone::none;
    double amplitude = 0.0;
    double startSeconds = 0.0;
};

constexpr double swellGain = 1.8, swellEndSeconds = 0.25, rampSeconds = 0.01;

double envelope (double t)
{
    // Raised-cosine ramps, so that no step in the envelope makes the true peak ring above the tone's.
    const auto ramp = [] (double x)
    { return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * juce::jlimit (0.0, 1.0, x)); };
    if (t < swellEndSeconds)
        return swellGain * ramp (t / rampSeconds);
    return 1.0 + (swellGain - 1.0) * (1.0 - ramp ((t - swellEndSeconds) / rampSeconds));
}

double sampleOf (const Channel& channel, int n)
{
    const double t = n / sampleRate, pi = juce::MathConstants<double>::pi;
    if (channel.tone == Tone::none || t < channel.startSeconds)
        return 0.0;
    const double tone = channel.tone == Tone::sine1k ? std::sin (2.0 * pi * 1000.0 * t) : std::sin (0.5 * pi * n + 0.25 * pi);
    return channel.amplitude * envelope (t) * tone;
}

bool writeWav (const juce::File& file, const std::vector<Channel>& channels, double seconds)
{
    const int length = juce::roundToInt (seconds * sampleRate);
    juce::AudioBuffer<float> audio ((int)channels.size(), length);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int n = 0; n < length; ++n)
            audio.setSample (c, n, (float)sampleOf (channels[(size_t)c], n));

    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (file), sampleRate, (unsigned int)audio.getNumChannels(), 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, length);
}

//==============================================================================
// What the meter must read at a time t of the file, worked out from the signal. Tolerances: the report's
// two decimals (0.005) on sample peaks of 24-bit samples; EBU Tech 3341's +0.2/-0.4 dB for true peaks;
// its +-0.1 LU for the loudness, which also covers the RMS of a 1 kHz tone over 1024-sample chunks
// (21 1/3 periods: the mean square is off by at most 0.75 %, 0.03 dB). The balance and the correlation
// get +-0.02: a chunk's RMS of 1 kHz is off by at most 0.4 %, and the checks come after their smoothing
// (99 % in 1.2 s) has settled.
struct Expected
{
    float value, below, above;
};

using Readings = std::map<juce::String, float>;

std::map<juce::String, Expected> expectedReadings (const std::vector<Channel>& channels, int algorithm, double t,
                                                   float crestFactor)
{
    const Expected exact{0.0f, 0.011f, 0.011f}, truePeak{0.0f, 0.4f, 0.2f}, average{0.0f, 0.1f, 0.1f};
    const auto with = [crestFactor] (Expected tolerance, float decibel)
    { return Expected{decibel + crestFactor, tolerance.below, tolerance.above}; };

    std::map<juce::String, Expected> expected;
    float combined[4] = {meterFloorDb, meterFloorDb, meterFloorDb, meterFloorDb};
    double weightedMeanSquares = 0.0;

    for (size_t c = 0; c < channels.size(); ++c)
    {
        const auto& channel = channels[c];
        const bool playing = channel.tone != Tone::none && t >= channel.startSeconds;
        const bool swelled = playing && channel.startSeconds < swellEndSeconds;
        const double crest = channel.tone == Tone::quarterRate45 ? std::sqrt (0.5) : 1.0;
        const double level = playing ? channel.amplitude : 0.0, maximum = level * (swelled ? swellGain : 1.0);
        const float peaks[4] = {decibels (level * crest), decibels (level), decibels (maximum * crest), decibels (maximum)};

        // ITU-R BS.1770: the K-weighting's gain at 1 kHz is what the -0.691 dB takes off again, so a tone
        // of 1 kHz counts with its plain mean square; the LFE (channel 4 of 5.1) does not count, the
        // surround channels count 1.41 times.
        if (algorithm == 1 && playing)
        {
            EXPECT_EQ (channel.tone, Tone::sine1k) << "the loudness arithmetic holds for 1 kHz only";
            const double weight = c == 3 || c > 5 ? 0.0 : (c >= 4 ? 1.41 : 1.0);
            weightedMeanSquares += weight * level * level / 2.0;
        }

        const juce::String n (c + 1);
        if (algorithm == 1)
        {
            for (int k = 0; k < 4; ++k)
                combined[k] = juce::jmax (combined[k], peaks[k]);
            for (const auto* name : {"pk_", "tru_", "max_", "mxt_", "avg_"})
                expected[name + n] = with (exact, meterFloorDb);
        }
        else
        {
            // The RMS of a sine, 3.0103 dB up, reads its peak level: the amplitude.
            expected["pk_" + n] = with (exact, peaks[0]);
            expected["tru_" + n] = with (playing ? truePeak : exact, peaks[1]);
            expected["max_" + n] = with (exact, peaks[2]);
            expected["mxt_" + n] = with (maximum > 0.0 ? truePeak : exact, peaks[3]);
            expected["avg_" + n] = with (playing ? average : exact, decibels (level));
        }
    }

    if (algorithm == 1)
    {
        // One loudness for all channels and the loudest channel's peaks, all shown on channel 1.
        expected["pk_1"] = with (exact, combined[0]);
        expected["tru_1"] = with (combined[1] > meterFloorDb ? truePeak : exact, combined[1]);
        expected["max_1"] = with (exact, combined[2]);
        expected["mxt_1"] = with (combined[3] > meterFloorDb ? truePeak : exact, combined[3]);
        expected["avg_1"] = with (average, weightedMeanSquares > 0.0 ? (float)(10.0 * std::log10 (weightedMeanSquares)) : meterFloorDb);
    }

    // Balance and correlation of two channels from their plain RMS; other layouts report 0 and 1.
    float stereo = 0.0f, correlation = 1.0f;
    if (channels.size() == 2)
    {
        const auto rmsOf = [t] (const Channel& channel)
        { return channel.tone != Tone::none && t >= channel.startSeconds ? channel.amplitude * std::sqrt (0.5) : 0.0; };
        const double left = rmsOf (channels[0]), right = rmsOf (channels[1]);
        if (left > 0.0 || right > 0.0)
            stereo = (float)(right >= left ? 1.0 - left / right : right / left - 1.0);
        // Tones of different frequencies are uncorrelated; one silent channel reads 1, as do equal ones.
        const bool bothPlaying = left > 0.0 && right > 0.0;
        correlation = bothPlaying && channels[0].tone != channels[1].tone ? 0.0f : 1.0f;
    }
    expected["stereo"] = {stereo, 0.02f, 0.02f};
    expected["corr"] = {correlation, 0.02f, 0.02f};
    return expected;
}

//==============================================================================
// The report on the debug output, read back: for each timecode the values by their CSV column names
// ("avg_1", "pk_1", "tru_1", "max_1", "mxt_1", ..., "stereo", "corr").
double secondsOf (const juce::String& timecode)
{
    return timecode.upToFirstOccurrenceOf (":", false, false).getIntValue() * 60.0 + timecode.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
}

std::map<double, Readings> parseCsvReport (const juce::StringArray& lines)
{
    std::map<double, Readings> reports;
    juce::StringArray columns;
    for (const auto& line : lines)
    {
        auto fields = juce::StringArray::fromTokens (line, "\t", "");
        for (auto& field : fields)
            field = field.unquoted();
        if (line.startsWith ("\"timecode\"\t"))
            columns = fields;
        else if (!columns.isEmpty() && line.startsWithChar ('"') && fields.size() >= columns.size())
            for (int i = 1; i < columns.size(); ++i)
                if (columns[i].isNotEmpty())
                    reports[secondsOf (fields[0])][columns[i]] = fields[i].getFloatValue();
    }
    return reports;
}

std::map<double, Readings> parseReadableReport (const juce::StringArray& lines, const juce::String& modeName)
{
    const std::pair<const char*, const char*> labels[] = {{" average (ch. ", "avg_"}, {" peak (ch. ", "pk_"}, {" true peak (ch. ", "tru_"}, {" maximum (ch. ", "max_"}, {" true max. (ch. ", "mxt_"}};
    std::map<double, Readings> reports;
    for (const auto& line : lines)
    {
        if (!line.startsWith ("[Validation - ") || !line.containsChar (':'))
            continue;
        const auto timecode = line.fromFirstOccurrenceOf ("[Validation - ", false, false).upToFirstOccurrenceOf ("]", false, false);
        const auto text = line.fromFirstOccurrenceOf ("] ", false, false);
        const auto label = text.upToFirstOccurrenceOf (":", false, false);
        const auto value = text.fromFirstOccurrenceOf (":", false, false).trim().upToFirstOccurrenceOf (" ", false, false);
        juce::String column;
        if (label == "Stereo meter value")
            column = "stereo";
        else if (label == "Phase correlation")
            column = "corr";
        else
            for (const auto& [middle, prefix] : labels)
                if (label.startsWith (modeName + middle))
                    column = prefix + label.fromFirstOccurrenceOf (middle, false, false).upToFirstOccurrenceOf (")", false, false);
        if (column.isNotEmpty() && value.isNotEmpty())
            reports[secondsOf (timecode)][column] = value.getFloatValue();
    }
    return reports;
}

//==============================================================================
/** The host's audio thread: plays loud noise into the plug-in block by block, a few times faster than
    real time, until it is stopped. A validation run replaces this input with its file. */
class HostAudioThread
{
public:
    explicit HostAudioThread (HostedPlugin& pluginToPlay) :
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
                    block.setSample (c, i, 0.9f * (random.nextFloat() * 2.0f - 1.0f));
            plugin.process (block);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    HostedPlugin& plugin;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

/** A copy of the host's state whose plug-in part is the given settings, in the framework's binary XML form,
    which the plug-in's wrapper hands to the processor as it is. */
juce::MemoryBlock hostStateWith (const juce::MemoryBlock& hostState, const juce::XmlElement& settings)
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

/** Mean difference per colour channel between a picture and an image of the same size. */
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

int countLinesStartingWith (const juce::StringArray& lines, const juce::String& start)
{
    int count = 0;
    for (const auto& line : lines)
        count += line.startsWith (start) ? 1 : 0;
    return count;
}

//==============================================================================
struct ReadingsCase
{
    OrvaneBuild build;
    int algorithm;                  // "Averaging algorithm": 0 RMS, 1 ITU-R BS.1770-1
    int meteringMode;               // the K-System number, added to every reported level
    bool csv;                       // report format
    std::vector<Channel> channels;  // one per channel of the build's default layout
    double seconds;                 // length of the file
    std::vector<double> checkTimes; // times of the file at which the reports are checked
    const char* name;
};

void PrintTo (const ReadingsCase& readingsCase, std::ostream* stream)
{
    *stream << readingsCase.name;
}

Channel sine (double amplitude, double start = 0.0)
{
    return {Tone::sine1k, amplitude, start};
}
Channel quarter (double amplitude)
{
    return {Tone::quarterRate45, amplitude, 0.0};
}

// The RMS files hold steady tones whose bars have settled by 2.5 s (the peaks fall back from the swell
// at 26/3 dB per second within 0.6 s; the average smoothing leaves 1 % of a step after 0.6 s). The ITU
// files switch a second tone on at 1.5 s; each half is checked once the loudness has settled.
const ReadingsCase readingsCases[] = {
    {OrvaneBuild::stereo, 0, 0, true, {sine (0.5), quarter (0.25)}, 3.0, {2.5}, "Stereo_RMS"},
    {OrvaneBuild::stereo, 1, 20, false, {sine (0.1), sine (0.1, 1.5)}, 3.5, {1.45, 3.3}, "Stereo_ITU"},
    {OrvaneBuild::surround, 0, 0, true, {sine (0.5), quarter (0.25), sine (0.1), quarter (0.5), sine (0.05), {}}, 3.0, {2.5}, "Surround_RMS"},
    {OrvaneBuild::surround, 1, 20, false, {sine (0.1), {}, {}, sine (0.5), sine (0.1, 1.5), {}}, 3.5, {1.45, 3.3}, "Surround_ITU"},
};

class OrvanePluginReadings : public ::testing::TestWithParam<ReadingsCase>
{
protected:
    void SetUp() override
    {
        if (!screen.isOpen())
            GTEST_SKIP() << "no display (run the host tests through xvfb-run)";
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    X11TestDriver screen;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("orvane-readings-" + juce::String ((int)::getpid()) + "-", "", false);
};
} // namespace

TEST_P (OrvanePluginReadings, ValidationRunStartedFromTheEditorReportsTheReadingsOfTheFile)
{
    const auto& test = GetParam();
    const auto file = folder.getChildFile ("tones.wav");
    ASSERT_TRUE (writeWav (file, test.channels, test.seconds));

    DebugOutputCapture debugOutput;
    juce::String error;
    auto plugin = HostedPlugin::load (test.build, error, sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_EQ (plugin->getInstance().getTotalNumInputChannels(), (int)test.channels.size());

    // The project's state: the mode and algorithm, and the validation window's file, channel ("All"),
    // all seven values and the format.
    juce::MemoryBlock hostState;
    plugin->getInstance().getStateInformation (hostState);
    auto settings = HostedPlugin::settingsIn (HostedPlugin::componentStateOf (hostState));
    ASSERT_NE (settings, nullptr);
    const std::pair<const char*, juce::var> values[] = {
        {"metering_mode", test.meteringMode}, {"averaging_algorithm", test.algorithm}, {"validation_file", file.getFullPathName()}, {"validation_audio_channel", -1}, {"validate_average_meter_level", 1}, {"validate_peak_meter_level", 1}, {"validate_maximum_peak_level", 1}, {"validate_true_peak_meter_level", 1}, {"validate_maximum_true_peak_level", 1}, {"validate_stereo_meter_value", 1}, {"validate_phase_correlation", 1}, {"validation_output_format", test.csv ? 1 : 0}, {"skin", "Default"}};
    for (const auto& [tag, value] : values)
    {
        auto* element = settings->getChildByName (tag);
        ASSERT_NE (element, nullptr) << tag;
        element->setAttribute ("value", value.toString());
    }
    const auto restoredState = hostStateWith (hostState, *settings);
    ASSERT_GT (restoredState.getSize(), 0u);
    plugin->getInstance().setStateInformation (restoredState.getData(), (int)restoredState.getSize());
    plugin->prepare (sampleRate, blockSize);
    HostAudioThread audio (*plugin);

    // The editor in a window at the top-left corner, drawn from the skin of this mode and algorithm.
    const bool stereo = test.build == OrvaneBuild::stereo;
    const juce::String mode = test.meteringMode == 0 ? "normal" : "k" + juce::String (test.meteringMode);
    const juce::String group = juce::String (stereo ? "stereo" : "surround") + (test.algorithm == 1 ? "_itu" : "_rms");
    const ShippedSkin skin (test.build, group + "_" + mode, group);
    ASSERT_NE (skin.document, nullptr) << skin.file.getFullPathName();
    const auto validateButton = skin.bounds ("button_validate", "image_off");
    ASSERT_FALSE (validateButton.isEmpty());
    const auto validateImage = skin.image (*skin.element ("button_validate"), "image_off");

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->getInstance().createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    X11TestDriver::ignoreXErrors();
    const auto onScreen = [&]
    { return validateButton + editor->getScreenBounds().getPosition(); };
    ASSERT_TRUE (X11TestDriver::deliverMessagesUntil ([&]
                                                      { return meanDifference (screen.capture (onScreen()), validateImage) < 6.0; },
                                                      20000))
        << "the editor shows the skin's Validate button at " << validateButton.toString();

    // Validate: the window opens with the state's choices; its "Validate" starts the run.
    screen.click (onScreen().getCentre());
    const auto window = screen.waitForWindow ("Validation", 20000);
    ASSERT_FALSE (window.isEmpty()) << "the validation window opens";
    const auto dialogButton = X11TestDriver::contentOriginOf (window, validationContentSize) + validateButtonInContent.getCentre();
    // A pixel of the button's fill, left of and above its text: the window is drawn and takes clicks.
    ASSERT_TRUE (X11TestDriver::deliverMessagesUntil ([&]
                                                      { return isYellow (screen.capture ({dialogButton.x - 22, dialogButton.y - 7, 1, 1}).getPixelAt (0, 0)); },
                                                      20000))
        << "the window shows its yellow Validate button at " << dialogButton.toString();
    screen.click (dialogButton);
    EXPECT_TRUE (screen.waitForWindowToClose ("Validation", 20000)) << "Validate closes the window";

    const juce::String modeName = test.meteringMode == 0 ? "NORM" : "K-" + juce::String (test.meteringMode);
    const auto parse = [&]
    {
        const auto lines = debugOutput.getLines();
        return test.csv ? parseCsvReport (lines) : parseReadableReport (lines, modeName);
    };
    const double lastCheck = test.checkTimes.back();
    ASSERT_TRUE (X11TestDriver::deliverMessagesUntil ([&]
                                                      { const auto reports = parse(); return !reports.empty() && reports.rbegin()->first >= lastCheck; },
                                                      120000))
        << "reports up to " << lastCheck << " s of the file appear on the debug output";
    audio.stop();
    const auto lines = debugOutput.getLines();
    const auto reports = parse();

    EXPECT_EQ (countLinesStartingWith (lines, "[Validation - 00:00.000] Audio file: \"" + file.getFullPathName() + "\""), 1);
    EXPECT_EQ (countLinesStartingWith (lines, "[Validation - 00:00.000] " + juce::String ((int)test.channels.size()) + " channel(s), 48000 Hz, 24 bit"), 1);
    EXPECT_EQ (countLinesStartingWith (lines, "[Validation - 00:00.000] Starting validation ..."), 1);

    for (const double t : test.checkTimes)
    {
        const auto report = reports.lower_bound (t);
        ASSERT_NE (report, reports.end());
        for (const auto& [column, expected] : expectedReadings (test.channels, test.algorithm, report->first, (float)test.meteringMode))
        {
            const auto found = report->second.find (column);
            ASSERT_NE (found, report->second.end()) << column << " at " << report->first << " s";
            EXPECT_GE (found->second, expected.value - expected.below) << column << " at " << report->first << " s";
            EXPECT_LE (found->second, expected.value + expected.above) << column << " at " << report->first << " s";
        }
    }

    // The meters ran with the FFTW library from the bundle's own folder.
    const auto library = HostedPlugin::moduleFileOf (test.build).getSiblingFile ("orvane/fftw/libfftw3f.so.3");
    EXPECT_TRUE (juce::File ("/proc/self/maps").loadFileAsString().contains (library.getFullPathName())) << library.getFullPathName();
    EXPECT_EQ (countLinesStartingWith (lines, "[Orvane] Missing library"), 0);

    // The run goes on without the editor and ends, once, with the plug-in.
    editor.reset();
    plugin.reset();
    int stops = 0;
    for (const auto& line : debugOutput.getLines())
        stops += line.startsWith ("[Validation - ") && line.endsWith ("] Stopping validation ...") ? 1 : 0;
    EXPECT_EQ (stops, 1);
}

INSTANTIATE_TEST_SUITE_P (Builds, OrvanePluginReadings, ::testing::ValuesIn (readingsCases),
                          [] (const auto& info)
                          { return std::string (info.param.name); });
