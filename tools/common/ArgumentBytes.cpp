#include "ArgumentBytes.h"

#include <cerrno>
#include <fcntl.h>

namespace
{
/** The length of the well-formed UTF-8 sequence at text (Unicode's table of well-formed byte
    sequences), or 0 with valid set to the number of bytes that began one before it broke off. */
size_t sequenceLength (const unsigned char* text, size_t available, size_t& validPrefix) noexcept
{
    validPrefix = 0;
    const unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing beyond U+10FFFF
    }
    else
        return 0;

    validPrefix = 1;
    for (size_t i = 1; i < length; ++i)
    {
        if (i >= available)
            return 0;
        const unsigned char byte = text[i];
        if (i == 1 ? (byte < low || byte > high) : (byte < 0x80 || byte > 0xBF))
            return 0;
        ++validPrefix;
    }
    return length;
}
} // namespace

ArgumentBytes::ArgumentBytes (std::string argumentBytes) :
    bytes (std::move (argumentBytes)), wellFormed (isWellFormedUtf8 (bytes.data(), bytes.size()))
{
}

bool ArgumentBytes::isWellFormedUtf8 (const char* text, size_t size) noexcept
{
    const auto* data = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < size;)
    {
        size_t validPrefix = 0;
        const auto length = sequenceLength (data + i, size - i, validPrefix);
        if (length == 0 || (length == 1 && data[i] == 0))
            return false;
        i += length;
    }
    return true;
}

juce::String ArgumentBytes::toDisplayString() const
{
    if (wellFormed)
        return juce::String::fromUTF8 (bytes.data(), (int)bytes.size());

    // Each maximal malformed part becomes one U+FFFD, as Unicode recommends; the result is UTF-8.
    std::string shown;
    const auto* data = reinterpret_cast<const unsigned char*> (bytes.data());
    for (size_t i = 0; i < bytes.size();)
    {
        size_t validPrefix = 0;
        const auto length = sequenceLength (data + i, bytes.size() - i, validPrefix);
        if (length == 0 || data[i] == 0)
        {
            shown += "\xEF\xBF\xBD";
            i += validPrefix > 0 ? validPrefix : 1;
            continue;
        }
        shown.append (bytes, i, length);
        i += length;
    }
    return juce::String::fromUTF8 (shown.data(), (int)shown.size());
}

juce::String ArgumentBytes::toEscapedBytes() const
{
    juce::String escaped;
    for (const char c : bytes)
    {
        const auto byte = (unsigned char)c;
        if (byte < 0x20 || byte >= 0x7F || byte == '%')
            escaped << "%" << juce::String::toHexString ((int)byte).toUpperCase().paddedLeft ('0', 2);
        else
            escaped << juce::String::charToString ((juce::juce_wchar)byte);
    }
    return escaped;
}

juce::String ArgumentBytes::getOpenablePath() const
{
    if (wellFormed)
        return toDisplayString();
    if (!opened)
    {
        opened = true;
        // O_PATH opens any kind of file without reading it (a FIFO does not block); the descriptor
        // stays open so that /proc/self/fd/N keeps naming this very file.
        const int descriptor = ::open (bytes.c_str(), O_PATH | O_CLOEXEC);
        if (descriptor < 0)
            openError = errno;
        else
            openablePath = "/proc/self/fd/" + juce::String (descriptor);
    }
    return openablePath;
}
