#include <gtest/gtest.h>

#include "plugin/state/StateBlockReader.h"

#include <juce_core/juce_core.h>

using namespace orvane;

namespace
{
/** A state block: "VC2!", a declared text length, the bytes, a zero. */
juce::MemoryBlock blockWith (std::initializer_list<uint8_t> bytes, int declaredLength = -1)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (declaredLength >= 0 ? declaredLength : (int)bytes.size());
    for (auto byte : bytes)
        out.writeByte ((char)byte);
    out.writeByte (0);
    return block;
}
} // namespace

TEST (StateBlockReader, TextMustBeWellFormedUtf8AsRfc3629DefinesIt)
{
    struct Case
    {
        const char* what;
        std::initializer_list<uint8_t> bytes;
        bool valid;
    };
    const Case cases[] = {
        {"ASCII", {'<', 'a', '/', '>'}, true},
        {"lowest and highest two-byte forms", {0xc2, 0x80, 0xdf, 0xbf}, true},
        {"lowest three-byte form, last before the surrogates", {0xe0, 0xa0, 0x80, 0xed, 0x9f, 0xbf}, true},
        {"lowest and highest four-byte forms", {0xf0, 0x90, 0x80, 0x80, 0xf4, 0x8f, 0xbf, 0xbf}, true},
        {"overlong two-byte forms", {0xc0, 0x80}, false},
        {"overlong three-byte form", {0xe0, 0x93, 0x89}, false},
        {"overlong four-byte form", {0xf0, 0x8f, 0xbf, 0xbf}, false},
        {"surrogate", {0xed, 0xa0, 0x80}, false},
        {"above U+10FFFF", {0xf4, 0x90, 0x80, 0x80}, false},
        {"lead byte F5", {0xf5, 0x80, 0x80, 0x80}, false},
        {"continuation byte alone", {'a', 0x80}, false},
        {"cut-off character", {'a', 0xe0, 0xa0}, false},
    };
    for (const auto& c : cases)
    {
        const auto block = blockWith (c.bytes);
        EXPECT_EQ (StateBlockReader::holdsValidUtf8Text (static_cast<const char*> (block.getData()), (int)block.getSize()), c.valid) << c.what;
    }

    // The header may claim less text than the block holds; what lies behind the claimed length is read
    // by the processing-instruction check, so it is checked too.
    const auto understated = blockWith ({'a', 'b', 0xe0, 0x93, 0x89}, 1);
    EXPECT_FALSE (StateBlockReader::holdsValidUtf8Text (static_cast<const char*> (understated.getData()), (int)understated.getSize()));
}
