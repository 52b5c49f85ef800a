#include "quarn/skin/SafePngReader.h"
#include "quarn/skin/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <vector>

using quarn::skin::SafePngReader;

namespace
{
/** A PNG of the given size written by the framework's encoder (a trusted writer of valid files). */
juce::MemoryBlock encodePng (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

/** A PNG of straight (not premultiplied) RGBA pixels of one colour, written by libpng's own encoder. */
juce::MemoryBlock straightRgbaPng (int width, int height, juce::uint8 r, juce::uint8 g, juce::uint8 b, juce::uint8 a)
{
    std::vector<png_byte> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert (pixels.end(), { r, g, b, a });

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32) width;
    image.height = (png_uint_32) height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory (&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    juce::MemoryBlock png (size);
    EXPECT_NE (png_image_write_to_memory (&image, png.getData(), &size, 0, pixels.data(), 0, nullptr), 0);
    png.setSize (size);
    return png;
}

/** CRC-32 of the PNG format (ISO 3309, the polynomial 0xedb88320 reflected), bit by bit. */
juce::uint32 crc32 (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

void putBigEndian (juce::uint8* at, juce::uint32 value)
{
    at[0] = (juce::uint8) (value >> 24);
    at[1] = (juce::uint8) (value >> 16);
    at[2] = (juce::uint8) (value >> 8);
    at[3] = (juce::uint8) value;
}

/** A small valid PNG whose header is rewritten to claim another size (with a correct CRC, so that only
    the size is wrong): what a 3 KB file claiming 100000 × 100000 pixels looks like. */
juce::MemoryBlock pngClaiming (juce::uint32 width, juce::uint32 height)
{
    auto png = encodePng (16, 16, juce::Colours::red);
    auto* bytes = static_cast<juce::uint8*> (png.getData());
    // Signature (8), IHDR length (4) and type (4), then width and height; the CRC covers type and data.
    putBigEndian (bytes + 16, width);
    putBigEndian (bytes + 20, height);
    putBigEndian (bytes + 29, crc32 (bytes + 12, 17));
    return png;
}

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

    for (auto p : { Pixel { 255, 128, 0, 255 }, Pixel { 0, 64, 255, 128 }, Pixel { 200, 100, 50, 0 } })
    {
        const auto result = decode (straightRgbaPng (3, 2, p.r, p.g, p.b, p.a));
        ASSERT_TRUE (result.wasOk()) << result.error;
        EXPECT_EQ (result.image.getWidth(), 3);
        EXPECT_EQ (result.image.getHeight(), 2);
        EXPECT_EQ (result.image.getFormat(), juce::Image::ARGB);

        const juce::Image::BitmapData bitmap (result.image, juce::Image::BitmapData::readOnly);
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

INSTANTIATE_TEST_SUITE_P (
    SafePngReader, SafePngReaderRefusesTest,
    ::testing::Values (
        RefusedPngCase { "empty", [] { return juce::MemoryBlock(); }, {}, "not a PNG" },
        RefusedPngCase { "text", [] { return juce::MemoryBlock ("GIF89a....", 10); }, {}, "not a PNG" },
        RefusedPngCase { "signatureOnly", [] { return juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8); }, {}, "not a readable PNG" },
        RefusedPngCase { "truncatedInTheImageData", [] {
                            auto png = encodePng (64, 64, juce::Colours::green);
                            png.setSize (png.getSize() - 30);
                            return png; }, {}, "not a readable PNG" },
        RefusedPngCase { "header100000Square", [] { return pngClaiming (100000, 100000); }, {}, "100000 x 100000 pixels exceeds" },
        RefusedPngCase { "headerWiderThanASide", [] { return pngClaiming (8193, 1); }, {}, "exceeds" },
        RefusedPngCase { "headerOverThePixelCount", [] { return pngClaiming (8192, 2049); }, {}, "exceeds" },
        RefusedPngCase { "backgroundOver4096", [] { return pngClaiming (4097, 16); }, SafePngReader::backgroundLimits(), "exceeds" },
        RefusedPngCase { "headerZeroWide", [] { return pngClaiming (0, 16); }, {}, "not a readable PNG" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SafePngReader, AcceptsImagesAtTheLimits)
{
    // 8192 × 2048 is exactly 16 M pixels; a background of 4096 × 4096 is the largest allowed.
    EXPECT_TRUE (decode (encodePng (8192, 2048, juce::Colours::white)).wasOk());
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
        auto flipped = original;
        static_cast<juce::uint8*> (flipped.getData())[bit / 8] ^= (juce::uint8) (1u << (bit % 8));
        const auto result = decode (flipped);

        if (result.wasOk())
            EXPECT_TRUE (result.image.getWidth() <= 8192 && result.image.getHeight() <= 8192);
        else
            ++refused;
    }

    EXPECT_GT (refused, (int) original.getSize() * 4);
}

TEST (SafePngReader, ReadsOnlyRegularFiles)
{
    quarn::skin::test::SkinFolder folder;
    const auto image = folder.writeImage ("ok.png", 4, 3);
    EXPECT_TRUE (SafePngReader::readFile (image, {}).wasOk());

    const auto fifo = folder.getFolder().getChildFile ("fifo.png");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A FIFO without a writer would block an open for reading forever.
    for (const auto& file : { fifo, folder.getFolder(), juce::File ("/dev/zero"), folder.getFolder().getChildFile ("none.png") })
    {
        const auto result = SafePngReader::readFile (file, {});
        EXPECT_FALSE (result.wasOk()) << file.getFullPathName();
        EXPECT_TRUE (result.error.contains ("not a regular file") || result.error.contains ("not found")) << result.error;
    }
}
