// The LV2 state string's decoding: what the framework's encoder writes comes back byte for byte;
// anything else is refused before a byte is allocated.
#include <gtest/gtest.h>

#include "plugin/state/Lv2StateString.h"

#include <cstring>

using orvane::Lv2StateString;

TEST (Lv2StateString, DecodesWhatTheFrameworkEncodesWithOrWithoutItsZeroByte)
{
    for (const int size : {0, 1, 2, 3, 4, 5, 6, 255, 1000})
    {
        juce::MemoryBlock state ((size_t)size);
        for (int i = 0; i < size; ++i)
            static_cast<unsigned char*> (state.getData())[i] = (unsigned char)(i * 37 + 11);
        const auto text = state.toBase64Encoding();

        for (const auto withZero : {false, true})
        {
            juce::MemoryBlock decoded;
            const auto reason = Lv2StateString::check (text.toRawUTF8(), text.getNumBytesAsUTF8() + (withZero ? 1 : 0), decoded);
            EXPECT_TRUE (reason.isEmpty()) << size << ": " << reason;
            // (Compared by size and bytes: the framework's own comparison hands memcmp a null
            // pointer for two empty blocks.)
            ASSERT_EQ (decoded.getSize(), state.getSize()) << size;
            EXPECT_TRUE (size == 0 || std::memcmp (decoded.getData(), state.getData(), (size_t)size) == 0) << size;
        }
    }
}

TEST (Lv2StateString, RefusesSizesTheTextDoesNotHoldAndForeignCharacters)
{
    const struct
    {
        const char* text;
        const char* reasonPart;
    } cases[] = {
        {"-1.", "not a number"},
        {"4294967295.AAAA", "more than 1048576"},
        {"18446744073709551615.A", "more than 1048576"},
        {"1048577.", "more than 1048576"},
        {"3.AAA", "holds 3 characters, not 4"},
        {"3.AAAAA", "holds 5 characters, not 4"},
        {"3.AA*A", "not base64 at position 4"},
        {"1.A+", "padding bits"},
        {"1A", "not a number"},
        {"01..A", "leading zero"},
        {"", "empty"},
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock decoded;
        const auto reason = Lv2StateString::check (c.text, std::strlen (c.text), decoded);
        EXPECT_TRUE (reason.contains (c.reasonPart)) << c.text << ": " << reason;
        EXPECT_EQ (decoded.getSize(), 0u) << c.text;
    }
    // A size the host gives that ends inside the text is where the text ends.
    juce::MemoryBlock decoded;
    EXPECT_FALSE (Lv2StateString::check ("3.AAAA", 4, decoded).isEmpty());
}
