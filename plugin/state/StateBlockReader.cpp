#include "plugin/state/StateBlockReader.h"

#include "plugin/parameters/OrvaneParameters.h"
#include "quarn/parameters/XmlTextCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvane
{

namespace
{
void log (const juce::String& message)
{
    juce::Logger::outputDebugString (message);
}
} // namespace

bool StateBlockReader::holdsValidUtf8Text (const char* block, int sizeInBytes) noexcept
{
    // The text of a state block: everything behind the 8-byte header up to its first zero byte. The
    // parser reads as much as the header's length says, the processing-instruction check all of it,
    // so all of it is checked whatever the header claims.
    if (sizeInBytes <= 8)
        return true;

    const int length = sizeInBytes - 8;
    const auto* text = reinterpret_cast<const unsigned char*> (block + 8);

    for (int i = 0; i < length && text[i] != 0;)
    {
        const unsigned char lead = text[i++];
        int continuationBytes = 0;
        // The range of the first continuation byte: narrower after E0, ED, F0 and F4, which rules
        // out overlong forms, surrogates and values above U+10FFFF. The framework sizes a copy of a
        // string by the characters it decodes and then copies the bytes, so an overlong form would
        // make it write past the copy.
        unsigned char lowest = 0x80, highest = 0xbf;

        if (lead < 0x80)
            continue;
        if (lead >= 0xc2 && lead <= 0xdf)
            continuationBytes = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            continuationBytes = 2;
        else if (lead >= 0xf0 && lead <= 0xf4)
            continuationBytes = 3;
        else
            return false;

        if (lead == 0xe0)
            lowest = 0xa0;
        else if (lead == 0xed)
            highest = 0x9f;
        else if (lead == 0xf0)
            lowest = 0x90;
        else if (lead == 0xf4)
            highest = 0x8f;

        if (i >= length || text[i] < lowest || text[i] > highest)
            return false;

        for (; continuationBytes > 0; --continuationBytes, ++i)
            if (i >= length || (text[i] & 0xc0) != 0x80)
                return false;
    }

    return true;
}

int StateBlockReader::xmlNestingDepth (const char* text, int length) noexcept
{
    // An upper bound from the markup alone: every "<name" opens a level, every "</" and "/>" closes
    // one. Declarations, comments and processing instructions ("<?", "<!") open none.
    int depth = 0, deepest = 0;

    for (int i = 0; i + 1 < length; ++i)
    {
        if (text[i] == '<')
        {
            const char next = text[i + 1];

            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
                deepest = juce::jmax (deepest, ++depth);
        }
        else if (text[i] == '/' && text[i + 1] == '>')
        {
            --depth;
        }
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> StateBlockReader::readSettingsFromState (const void* data, int sizeInBytes)
{
    // Hosts have passed null data and negative sizes for truncated chunks.
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    // The framework's UTF-8 decoding may look up to three bytes past the end of a cut-off character;
    // a zero-padded copy keeps every read inside memory we own.
    juce::MemoryBlock copy ((size_t)sizeInBytes + 4, true);
    copy.copyFrom (data, 0, (size_t)sizeInBytes);

    // The framework's parser descends one call level per nested element: a crafted state of deeply
    // nested elements would run it out of stack. Our settings are two levels deep.
    if (xmlNestingDepth (static_cast<const char*> (copy.getData()), sizeInBytes) > maximumSettingsNesting)
    {
        log ("[Orvane] state nests its elements too deeply: nothing changed");
        return {};
    }

    // The framework's XML parser steps over a broken UTF-8 sequence without looking for the end of
    // the text and reads past it. Our own states are always valid UTF-8; others are refused.
    if (!holdsValidUtf8Text (static_cast<const char*> (copy.getData()), sizeInBytes))
    {
        log ("[Orvane] state holds text that is not UTF-8: nothing changed");
        return {};
    }

    // The framework's parser loops forever on a processing instruction followed by text inside an
    // element; our states hold none but the XML declaration.
    // The text is what the framework's binary form hands its parser: after the 8-byte header.
    const auto* bytes = static_cast<const char*> (copy.getData());
    const bool binaryForm = sizeInBytes > 8 && juce::ByteOrder::littleEndianInt (bytes) == 0x21324356;
    const auto stateText = binaryForm ? juce::String::fromUTF8 (bytes + 8, sizeInBytes - 8) : juce::String();
    if (quarn::parameters::XmlTextCheck::hasProcessingInstructionAfterDeclaration (stateText))
    {
        log ("[Orvane] state holds a processing instruction: nothing changed");
        return {};
    }

    auto settings = juce::AudioProcessor::getXmlFromBinary (copy.getData(), sizeInBytes);

    if (settings != nullptr && !settings->getTagName().equalsIgnoreCase (OrvaneParameters::settingsElementName))
    {
        log ("[Orvane] state holds settings \"" + settings->getTagName() + "\" of another plug-in: nothing changed");
        return {};
    }

    return settings;
}
} // namespace orvane
