#include "plugin/state/Lv2StateString.h"

#include <cstring>

namespace orvane
{

namespace
{
/** The value of a character of the framework's base64 alphabet
    (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"), or -1. */
int sixBitValue (unsigned char c) noexcept
{
    if (c == '.')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1 + (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 27 + (c - 'a');
    if (c >= '0' && c <= '9')
        return 53 + (c - '0');
    if (c == '+')
        return 63;
    return -1;
}

// More digits than this cannot be a size within the limit; checked before any arithmetic.
constexpr std::size_t maximumSizeDigits = 7;
} // namespace

bool Lv2StateString::decode (const void* text, std::size_t sizeInBytes, juce::MemoryBlock& destination)
{
    const auto reason = check (text, sizeInBytes, destination);
    if (reason.isEmpty())
        return true;
    juce::Logger::outputDebugString ("[Orvane] LV2 state refused: " + reason + ": nothing changed");
    return false;
}

juce::String Lv2StateString::check (const void* text, std::size_t sizeInBytes, juce::MemoryBlock& destination)
{
    destination.reset();
    if (text == nullptr || sizeInBytes == 0)
        return "the state string is empty";

    const auto* bytes = static_cast<const unsigned char*> (text);
    // The text ends at its first zero byte or at the size the host gives, whichever comes first.
    const auto* zero = static_cast<const unsigned char*> (std::memchr (bytes, 0, sizeInBytes));
    const std::size_t length = zero != nullptr ? (std::size_t) (zero - bytes) : sizeInBytes;

    std::size_t digits = 0;
    while (digits < length && bytes[digits] >= '0' && bytes[digits] <= '9')
        ++digits;
    if (digits == 0 || digits >= length || bytes[digits] != '.')
        return "the size in front of the state is not a number followed by \".\"";
    // The framework writes the size without leading zeros: any other spelling is not its encoding.
    if (digits > 1 && bytes[0] == '0')
        return "the size in front of the state has a leading zero";
    if (digits > maximumSizeDigits)
        return "the state claims more than " + juce::String ((int)maximumStateBytes) + " bytes";

    std::size_t size = 0;
    for (std::size_t i = 0; i < digits; ++i)
        size = size * 10 + (std::size_t) (bytes[i] - '0');
    if (size > maximumStateBytes)
        return "the state claims " + juce::String ((juce::int64)size) + " bytes, more than " + juce::String ((int)maximumStateBytes);

    // Six bits a character, the last one padded with zero bits.
    const std::size_t characters = length - digits - 1;
    const std::size_t expected = (size * 8 + 5) / 6;
    if (characters != expected)
        return "the state claims " + juce::String ((juce::int64)size) + " bytes but its text holds " + juce::String ((juce::int64)characters) + " characters, not " + juce::String ((juce::int64)expected);

    const auto* encoded = bytes + digits + 1;
    for (std::size_t i = 0; i < characters; ++i)
        if (sixBitValue (encoded[i]) < 0)
            return "the state holds a character that is not base64 at position " + juce::String ((juce::int64) (digits + 1 + i));

    juce::MemoryBlock decoded (size, true);
    auto* out = static_cast<unsigned char*> (decoded.getData());
    // Bits are packed from the lowest bit of the first byte on, six at a time.
    std::size_t bit = 0;
    for (std::size_t i = 0; i < characters; ++i)
    {
        const auto value = (unsigned)sixBitValue (encoded[i]);
        for (unsigned b = 0; b < 6; ++b, ++bit)
        {
            if (((value >> b) & 1u) == 0)
                continue;
            if (bit >= size * 8)
                return "the state's last character has padding bits set";
            out[bit / 8] = (unsigned char)(out[bit / 8] | (1u << (bit % 8)));
        }
    }

    destination = std::move (decoded);
    return {};
}
} // namespace orvane
