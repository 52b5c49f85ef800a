#pragma once

#include "plugin/interface/OrvaneBuildVariant.h"
#include "quarn/parameters/ParameterRegistry.h"

namespace orvane
{

/** The plug-in's 26 settings in index order. The first ten are what the host sees and automates; the
    rest are the validation dialog's options, the skin name and the loudness strip's options, which
    persist only with the project's settings element "ORVANE_SETTINGS". Settings added later come
    after the earlier ones, so that the indices of the earlier ones stay; a state saved before a
    setting existed gives it its default.

    Built once per processor; building it reads the default skin's name from the user's
    "$XDG_CONFIG_HOME/orvane/default_skin.ini", else from "default_skin.ini" in the skins directory
    "./orvane/skins/" beside the plug-in file; it writes nothing. */
class OrvaneParameters : public quarn::parameters::ParameterRegistry
{
public:
    /** Parameter indices. */
    enum Index
    {
        meteringMode = 0,
        averagingAlgorithm,
        expandMeter,
        showPeaks,
        peakHold,
        discreteMeter,
        monoInput,
        dimOutput,
        muteOutput,
        flipChannels,
        validationFileIndex,
        validationAudioChannel,
        validateAverageMeterLevel,
        validatePeakMeterLevel,
        validateMaximumPeakLevel,
        validateTruePeakMeterLevel,
        validateMaximumTruePeakLevel,
        validateStereoMeterValue,
        validatePhaseCorrelation,
        validationOutputFormat,
        skin,
        followTransport,
        showLoudness,
        loudnessTarget,
        loudnessRelativeToTarget,
        validateLoudness
    };

    /** Tag of the settings element. */
    static constexpr const char* settingsElementName = "ORVANE_SETTINGS";
    /** Number of parameters in the table. */
    static constexpr int totalCount = 26;
    /** Number of leading parameters the host sees (indices 0 to 9). */
    static constexpr int hostVisibleCount = 10;

    /** Builds the table of a build variant, with the skins directory beside this module. */
    explicit OrvaneParameters (const OrvaneBuildVariant& variant);
    /** Builds the table with validationChannelCount channels to choose from (2 or 6) and the given
        skins directory (tests use a directory of their own). */
    OrvaneParameters (int validationChannelCount, const juce::File& skinsDirectory);

    //==============================================================================
    /** The name of the skin in use ("Skin"); message thread. */
    juce::String skinName() const { return displayTextAt (skin); }
    /** Sets the skin name; its change flag is set when the name differs; message thread. */
    void setSkinName (const juce::String& name) { setDisplayTextAt (skin, name); }
    /** The file of "Validation file" when it exists, otherwise no file; message thread. */
    juce::File validationFile() const;
    /** Stores an existing file as "Validation file"; a missing file changes nothing; message thread. */
    void setValidationFile (const juce::File& file);

    //==============================================================================
    /** The skins directory this table read its default skin from. */
    const juce::File& skinsDirectory() const noexcept { return skinsFolder; }
    /** The skins directory of this module: "./orvane/skins/" beside the plug-in (or executable) file. */
    static juce::File skinsDirectoryOfThisModule();
    /** The default-skin file "default_skin.ini" inside a skins directory (read when the user has none). */
    static juce::File defaultSkinFile (const juce::File& skinsDirectory);
    /** The default skin's name: the user's file, else the skins directory's, else "Default" (see
        quarn::skin::DefaultSkinFile). Reads only; never creates a file. */
    static juce::String readDefaultSkinName (const juce::File& skinsDirectory);

private:
    juce::File skinsFolder;
};
} // namespace orvane
