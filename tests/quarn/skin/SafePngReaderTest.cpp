/*
 * Exercises PNG decoding from memory and from files: correct pixels for good input, and a reason
 * without an image for bad input. Most tests go through the local decode() helper, which applies
 * the general image limits unless a case passes others, such as the tighter ones for backgrounds.
 * The refusal cases are table-driven, and a separate test flips each bit of a small file in turn.
 * readFile() is tested on its own, because there the kind of file matters before its content does.
 */
#include "quarn/skin/SafePngReader.h"
#include "quarn/skin/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using quarn::skin::SafePngReader;
using namespace quarn::skin::test;

namespace
{
SafePngReader::Result decode (const juce::MemoryBlock& data, SafePngReader::Limits limits = SafePngReader::imageLimits())
{
    return SafePngReader::decode (data.getData(), data.getSize(), limits);
}
} // namespace

TEST (SafePngReader, DecodesColoursAndPremultipliesAlpha)
{
    // Straight values in the file; in memory each colour is premultiplied by alpha / 255.
    struct Pixel
    {
        juce::uint8 r, g, b, a;
    };

    // Opaque, half transparent and fully transparent. With alpha 128 a green of 64 is stored as 64
    // * 128 / 255, about 32, and with alpha 0 all three colours become 0.
    for (auto p : {Pixel{255, 128, 0, 255}, Pixel{0, 64, 255, 128}, Pixel{200, 100, 50, 0}})
    {
        const auto result = decode (straightRgbaPng (3, 2, p.r, p.g, p.b, p.a));
        ASSERT_TRUE (result.wasOk()) << result.error;
        EXPECT_EQ (result.image.getWidth(), 3);
        EXPECT_EQ (result.image.getHeight(), 2);
        EXPECT_EQ (result.image.getFormat(), juce::Image::ARGB);

        const juce::Image::BitmapData bitmap (result.image, juce::Image::BitmapData::readOnly);
        // Looks at the raw memory because getPixelAt() would undo the premultiplication. Pixel (2,
        // 1) is the last of the 3 x 2 image, so the row stride has to be right as well.
        const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (bitmap.getPixelPointer (2, 1));
        EXPECT_EQ (pixel->getAlpha(), p.a);
        EXPECT_NEAR (pixel->getRed(), p.r * p.a / 255.0, 1.0);
        EXPECT_NEAR (pixel->getGreen(), p.g * p.a / 255.0, 1.0);
        EXPECT_NEAR (pixel->getBlue(), p.b * p.a / 255.0, 1.0);
    }
}

struct RefusedPngCase
{
    const char* name;
    // A function rather than finished data, so the bytes are built when the test runs and not
    // while the cases are being registered.
    std::function<juce::MemoryBlock()> make;
    SafePngReader::Limits limits;
    const char* reason;
};

void PrintTo (const RefusedPngCase& refusedCase, std::ostream* stream)
{
    *stream << refusedCase.name;
}

class SafePngReaderRefusesTest : public ::testing::TestWithParam<RefusedPngCase>
{
};

TEST_P (SafePngReaderRefusesTest, WithAReasonAndNoImage)
{
    const auto result = decode (GetParam().make(), GetParam().limits);
    EXPECT_FALSE (result.wasOk());
    EXPECT_FALSE (result.image.isValid());
    EXPECT_TRUE (result.error.contains (GetParam().reason)) << result.error;
}

// The sizes isolate one rule each: 8193 x 1 breaks only the side limit, 8192 x 2049 is one row
// over 16,777,216 pixels, and 4097 x 16 is refused only under the background limits.
INSTANTIATE_TEST_SUITE_P (
    SafePngReader, SafePngReaderRefusesTest,
    ::testing::Values (
        RefusedPngCase{"empty", []
                       { return juce::MemoryBlock(); },
                       {},
                       "not a PNG"},
        RefusedPngCase{"text", []
                       { return juce::MemoryBlock ("GIF89a....", 10); },
                       {},
                       "not a PNG"},
        RefusedPngCase{"signatureOnly", []
                       { return juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8); },
                       {},
                       "not a readable PNG"},
        RefusedPngCase{"truncatedInTheImageData", []
                       {
                            auto png = encodePng (64, 64, juce::Colours::green);
                            // The closing IEND chunk takes 12 bytes, so removing 30 also cuts into
                            // the chunk before it.
                            png.setSize (png.getSize() - 30);
                            return png; },
                       {},
                       "not a readable PNG"},
        RefusedPngCase{"header100000Square", []
                       { return pngClaiming (100000, 100000); },
                       {},
                       "100000 x 100000 pixels exceeds"},
        RefusedPngCase{"headerWiderThanASide", []
                       { return pngClaiming (8193, 1); },
                       {},
                       "exceeds"},
        RefusedPngCase{"headerOverThePixelCount", []
                       { return pngClaiming (8192, 2049); },
                       {},
                       "exceeds"},
        RefusedPngCase{"backgroundOver4096", []
                       { return pngClaiming (4097, 16); },
                       SafePngReader::backgroundLimits(), "exceeds"},
        RefusedPngCase{"headerZeroWide", []
                       { return pngClaiming (0, 16); },
                       {},
                       "not a readable PNG"}),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (SafePngReader, AcceptsImagesAtTheLimits)
{
    // 8192 × 2048 is exactly 16 M pixels; a background of 4096 × 4096 is the largest allowed.
    EXPECT_TRUE (decode (encodePng (8192, 2048, juce::Colours::white)).wasOk());
    // The same number of pixels as 8192 x 2048, so here the side of 4096 is the limit being
    // reached.
    EXPECT_TRUE (decode (encodePng (4096, 4096, juce::Colours::white), SafePngReader::backgroundLimits()).wasOk());
}

TEST (SafePngReader, EveryFlippedBitOfASmallPngDecodesOrIsRefused)
{
    // Each bit of the file flipped in turn (header, chunk lengths, CRCs, compressed data): libpng's
    // checks find most, a few decode to other pixels; none may crash or read out of bounds.
    const auto original = encodePng (5, 4, juce::Colour (0x80ff8040));
    int refused = 0;

    for (size_t bit = 0; bit < original.getSize() * 8; ++bit)
    {
        // A fresh copy each time, so that exactly one bit differs from the original.
        auto flipped = original;
        // Bit 13, for example, lies in byte 1 and is flipped with the mask 1 << 5, or 0x20.
        static_cast<juce::uint8*> (flipped.getData())[bit / 8] ^= (juce::uint8) (1u << (bit % 8));
        const auto result = decode (flipped);

        if (result.wasOk())
            EXPECT_TRUE (result.image.getWidth() <= 8192 && result.image.getHeight() <= 8192);
        else
            ++refused;
    }

    // Four per byte is half of the flipped bits, so more than half of them must be noticed.
    EXPECT_GT (refused, (int)original.getSize() * 4);
}

TEST (SafePngReader, ReadsOnlyRegularFiles)
{
    quarn::skin::test::SkinFolder folder;
    const auto image = folder.writeImage ("ok.png", 4, 3);
    // Shows that readFile() accepts an ordinary image in this folder, so the refusals below are
    // due to the kind of file.
    EXPECT_TRUE (SafePngReader::readFile (image, {}).wasOk());

    const auto fifo = folder.getFolder().getChildFile ("fifo.png");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A FIFO without a writer would block an open for reading forever.
    for (const auto& file : {fifo, folder.getFolder(), juce::File ("/dev/zero"), folder.getFolder().getChildFile ("none.png")})
    {
        // The list holds a FIFO, a folder, a device that delivers zeros without end, and a path
        // where nothing exists. Either message is accepted for each.
        const auto result = SafePngReader::readFile (file, {});
        EXPECT_FALSE (result.wasOk()) << file.getFullPathName();
        EXPECT_TRUE (result.error.contains ("not a regular file") || result.error.contains ("not found")) << result.error;
    }
}
