/*
 * Builds the plug-in's parameter table and handles the settings that depend on the disk: the
 * validation file and the skins directory. The constructor creates each parameter through small
 * helpers and adds it under its fixed index, taking the reported values' names and defaults from
 * ReportedValues. The default skin name is read from disk during construction, whereas the
 * validation file is checked for existence each time it is stored or fetched.
 */
#include "plugin/parameters/OrvaneParameters.h"

#include "plugin/interface/OrvaneVersion.h"
#include "plugin/validationio/ReportedValues.h"
#include "quarn/skin/DefaultSkinFile.h"

#include "quarn/parameters/ParBoolean.h"
#include "quarn/parameters/ParString.h"
#include "quarn/parameters/ParSwitch.h"

namespace orvane
{

using quarn::parameters::ParBoolean;
using quarn::parameters::ParString;
using quarn::parameters::ParSwitch;

namespace
{
const juce::String orvaneSettingsVersion (orvaneVersion);

ParSwitch* makeSwitch (const juce::String& name,
                       std::initializer_list<std::pair<float, const char*>> options,
                       float defaultRealValue)
{
    auto* parameter = new ParSwitch();
    parameter->setDisplayName (name);

    for (const auto& [realValue, label] : options)
        parameter->addOption (realValue, label);

    // Set after the options are in place, because the default names one of them by its real value:
    // 20 in "Metering mode" stands for "K-20", not for a position in the list.
    parameter->setDefaultRealValue (defaultRealValue, true);
    return parameter;
}

ParBoolean* makeBoolean (const juce::String& name, bool defaultOn,
                         const juce::String& onText = "On", const juce::String& offText = "Off")
{
    auto* parameter = new ParBoolean (onText, offText);
    parameter->setDisplayName (name);
    parameter->setDefaultOn (defaultOn, true);
    return parameter;
}
/** The on/off parameter that stores whether the reported value with this parameter index is reported. */
ParBoolean* makeReportedValueChoice (int parameterIndex)
{
    // A linear search by index, so the rows of ReportedValues may stand in any order.
    for (const auto& value : ReportedValues::all())
        if (value.parameterIndex == parameterIndex)
            return makeBoolean (value.parameterName, value.reportedByDefault);
    // Where assertions are compiled out, an index without a row still gets a parameter, named
    // "Validate" and off, so its place in the table is filled.
    jassertfalse; // every index between the first and the last reported value's has its row
    return makeBoolean ("Validate", false);
}
} // namespace

OrvaneParameters::OrvaneParameters (const OrvaneBuildVariant& variant) :
    OrvaneParameters (variant.validationChannelCount, skinsDirectoryOfThisModule())
{
}

OrvaneParameters::OrvaneParameters (int validationChannelCount, const juce::File& skinsDirectory) :
    ParameterRegistry (settingsElementName, totalCount, hostVisibleCount, orvaneSettingsVersion),
    skinsFolder (skinsDirectory)
{
    // The real values are what getRealInteger rounds and returns, so code that compares against
    // them depends on these numbers, while the labels are only the text shown.
    add (makeSwitch ("Metering mode", {{0.0f, "Normal"}, {12.0f, "K-12"}, {14.0f, "K-14"}, {20.0f, "K-20"}}, 20.0f), meteringMode);
    add (makeSwitch ("Averaging algorithm", {{0.0f, "RMS"}, {1.0f, "ITU-R BS.1770-1"}}, 1.0f), averagingAlgorithm);
    add (makeBoolean ("Expand meter", false), expandMeter);
    add (makeBoolean ("Show peaks", false), showPeaks);
    add (makeBoolean ("Peak hold", false), peakHold);
    add (makeBoolean ("Discrete meter", false), discreteMeter);
    add (makeBoolean ("Mono input", false), monoInput);
    add (makeBoolean ("Dim output", false), dimOutput);
    add (makeBoolean ("Mute output", false), muteOutput);
    add (makeBoolean ("Flip channels", false), flipChannels);

    auto* file = new ParString ({});
    file->setDisplayName ("Validation file");
    add (file, validationFileIndex);

    // "All" (-1) and then one option per channel, numbered from 1 for the user and from 0 inside.
    auto* channel = new ParSwitch();
    channel->setDisplayName ("Validation audio channel");
    channel->addOption (-1.0f, "All");

    // Six channels give seven options: "All" (-1), then "1" (0) to "6" (5). A count of zero or
    // less still offers channel "1".
    for (int c = 0; c < juce::jmax (1, validationChannelCount); ++c)
        channel->addOption ((float)c, juce::String (c + 1));

    channel->setDefaultRealValue (-1.0f, true);
    add (channel, validationAudioChannel);

    // The reported values' choices, at the indices of the table (which saved settings keep).
    for (int index = validateAverageMeterLevel; index < validationOutputFormat; ++index)
        add (makeReportedValueChoice (index), index);
    // On means "CSV" and off means "Full", so the default is "Full".
    add (makeBoolean ("Validation output format", false, "CSV", "Full"), validationOutputFormat);

    // Uses skinsFolder, which the initialiser list has already set by the time this body runs.
    auto* skinParameter = new ParString (readDefaultSkinName (skinsFolder));
    skinParameter->setDisplayName ("Skin");
    add (skinParameter, skin);

    add (makeBoolean ("Follow transport", false), followTransport);
    add (makeBoolean ("Loudness strip", false), showLoudness);
    add (makeSwitch ("Loudness target", {{-23.0f, "-23 LUFS"}, {-24.0f, "-24 LUFS"}, {-16.0f, "-16 LUFS"}, {-14.0f, "-14 LUFS"}}, -23.0f),
         loudnessTarget);
    add (makeBoolean ("Loudness relative to target", false), loudnessRelativeToTarget);
    // Index 25 lies outside the loop above, which covers 12 to 18, so this reported value is added
    // separately.
    add (makeReportedValueChoice (validateLoudness), validateLoudness);
}

juce::File OrvaneParameters::validationFile() const
{
    const auto path = displayTextAt (validationFileIndex);

    // juce::File expects an absolute path, so an empty or relative text is turned away before one
    // is built from it.
    if (!juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    // The stored path is left alone when the file is missing, so the same setting works again once
    // the file is back.
    return file.existsAsFile() ? file : juce::File();
}

void OrvaneParameters::setValidationFile (const juce::File& file)
{
    if (file.existsAsFile())
        setDisplayTextAt (validationFileIndex, file.getFullPathName());
}

juce::File OrvaneParameters::skinsDirectoryOfThisModule()
{
    // In a plug-in, currentApplicationFile is the plug-in's own module rather than the host's
    // executable. A module at /opt/plugins/a.so gives /opt/plugins/orvane/skins; whether that
    // directory exists is not checked here.
    return juce::File::getSpecialLocation (juce::File::currentApplicationFile)
        .getParentDirectory()
        .getChildFile ("./orvane/skins/");
}

juce::File OrvaneParameters::defaultSkinFile (const juce::File& skinsDirectory)
{
    return skinsDirectory.getChildFile ("default_skin.ini");
}

juce::String OrvaneParameters::readDefaultSkinName (const juce::File& skinsDirectory)
{
    // Read only: the user's file first, then the one beside the skins; the plug-in never writes here.
    return quarn::skin::DefaultSkinFile::readName (skinsDirectory);
}
} // namespace orvane
