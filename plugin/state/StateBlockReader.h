#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace orvane
{

/** Reads the settings element out of a state block that a host hands back, after the checks that
    keep the framework's XML parser away from text it cannot be trusted with: too deep a nesting,
    text that is not UTF-8, a processing instruction inside the settings. A refused block is a log
    line and no settings.

    Threads: any thread but the audio thread (it allocates and logs); no shared state. */
class StateBlockReader
{
public:
    /** Deeper states are refused before parsing; the settings element is two levels deep. */
    static constexpr int maximumSettingsNesting = 64;

    /** The settings element inside a state block (the framework's binary form of XML), or null when
        there is none of ours or the block is refused. */
    static std::unique_ptr<juce::XmlElement> readSettingsFromState (const void* data, int sizeInBytes);

    /** Whether the text of a state block (behind its 8-byte header, up to its first zero byte) is
        well-formed UTF-8: no overlong forms, surrogates or values above U+10FFFF. */
    static bool holdsValidUtf8Text (const char* block, int sizeInBytes) noexcept;
    /** The deepest element nesting the markup of a text can reach (an upper bound). */
    static int xmlNestingDepth (const char* text, int length) noexcept;
};
} // namespace orvane
