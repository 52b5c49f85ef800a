#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** One command-line argument, kept as the bytes the system gave. A name need not be UTF-8 on Linux,
    while the framework's strings must be: only a checked argument becomes a juce::String, and a name
    that is not UTF-8 is opened by its bytes and shown with U+FFFD in place of each malformed part.

    Threads: any, each object on one thread at a time.
*/
class ArgumentBytes
{
public:
    explicit ArgumentBytes (std::string bytes);

    /** The bytes exactly as given. */
    const std::string& getBytes() const noexcept { return bytes; }

    /** True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points
        beyond U+10FFFF). */
    bool isUtf8() const noexcept { return wellFormed; }

    /** The text when the bytes are UTF-8, else the bytes with U+FFFD in place of each malformed
        part: always safe to show, lossless when isUtf8(). */
    juce::String toDisplayString() const;

    /** The bytes with every byte below 0x20, from 0x7F up and the percent sign written as %XX (two
        upper-case hex digits), all others as they are: plain ASCII that decodes back to the exact
        bytes (Python's urllib.parse.unquote_to_bytes does). */
    juce::String toEscapedBytes() const;

    /** A path the framework can open that names the same file: the text itself when it is UTF-8,
        else /proc/self/fd/N of a descriptor opened (O_PATH) by the bytes and kept open as long as the
        process runs. Empty when such a name cannot be opened; getOpenError() then tells why. */
    juce::String getOpenablePath() const;

    /** The errno of the failed open behind an empty getOpenablePath(), else 0. */
    int getOpenError() const noexcept { return openError; }

    /** True when size bytes at text are well-formed UTF-8. */
    static bool isWellFormedUtf8 (const char* text, size_t size) noexcept;

private:
    std::string bytes;
    bool wellFormed;
    mutable juce::String openablePath;
    mutable bool opened = false;
    mutable int openError = 0;
};
