/*
 * Turns PNG bytes into a premultiplied ARGB image. readFile fetches the bytes through the
 * size-limited file reader and passes them to decode, which checks the signature, has libpng parse
 * the header, compares the claimed size with the limits and then allocates and decodes. A failure
 * at any of these steps puts its reason in the result's error and leaves the image invalid.
 */
#include "quarn/skin/SafePngReader.h"

#include "quarn/skin/SafeFileReader.h"

#include <png.h>

#include <vector>

namespace quarn::skin
{

namespace
{
/** Frees libpng's reading state whatever way decoding ends. */
struct ImageControl
{
    ImageControl()
    {
        // libpng needs the opaque pointer null before reading starts; it also makes the free in
        // the destructor harmless if reading never began.
        std::memset (&image, 0, sizeof (image));
        image.version = PNG_IMAGE_VERSION;
    }
    ~ImageControl() { png_image_free (&image); }

    png_image image;
};

juce::String libpngMessage (const png_image& image, const char* fallback)
{
    // strnlen keeps the read inside the fixed message array even if it holds no terminator.
    const auto message = juce::String::fromUTF8 (image.message, (int)strnlen (image.message, sizeof (image.message)));
    return message.isNotEmpty() ? "not a readable PNG (" + message + ")" : juce::String (fallback);
}
} // namespace

SafePngReader::Result SafePngReader::decode (const void* data, size_t size, Limits limits)
{
    Result result;
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

    // The size test comes before memcmp, so a buffer shorter than eight bytes is not read past its
    // end.
    if (data == nullptr || size < sizeof (signature) || std::memcmp (data, signature, sizeof (signature)) != 0)
    {
        result.error = "not a PNG file";
        return result;
    }

    ImageControl control;

    if (png_image_begin_read_from_memory (&control.image, data, size) == 0)
    {
        result.error = libpngMessage (control.image, "not a readable PNG");
        return result;
    }

    const auto width = (juce::int64)control.image.width;
    const auto height = (juce::int64)control.image.height;

    // The sides are tested before the product, which therefore fits 64 bits. With the default
    // limits 8192 x 2048 is exactly 16777216 pixels and passes; 8192 x 2049 does not.
    if (width < 1 || height < 1 || width > limits.maximumSide || height > limits.maximumSide || width * height > limits.maximumPixels)
    {
        result.error = juce::String (width) + " x " + juce::String (height) + " pixels exceeds the limit of " + juce::String (limits.maximumSide) + " pixels a side and " + juce::String (limits.maximumPixels) + " pixels";
        return result;
    }

    // Straight (not premultiplied) 8-bit blue, green, red, alpha: the framework's ARGB byte order on a
    // little-endian machine, premultiplied below.
    control.image.format = PNG_FORMAT_BGRA;
    const auto stride = (size_t)width * 4;
    std::vector<png_byte> pixels;

    try
    {
        pixels.resize (stride * (size_t)height);
    }
    catch (const std::bad_alloc&)
    {
        result.error = "not enough memory for " + juce::String (width) + " x " + juce::String (height) + " pixels";
        return result;
    }

    // No background colour is needed because the format keeps alpha, and no colour map because it
    // is not indexed.
    if (png_image_finish_read (&control.image, nullptr, pixels.data(), (png_int_32)stride, nullptr) == 0)
    {
        result.error = libpngMessage (control.image, "not a readable PNG");
        return result;
    }

    // Left uncleared, since the loop below writes each pixel.
    juce::Image image (juce::Image::ARGB, (int)width, (int)height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < (int)height; ++y)
    {
        const auto* source = pixels.data() + (size_t)y * stride;

        for (int x = 0; x < (int)width; ++x, source += 4)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, y));
            // Source bytes run blue, green, red, alpha. Premultiplying turns a red of 200 at alpha
            // 128 into about 100.
            pixel->setARGB (source[3], source[2], source[1], source[0]);
            pixel->premultiply();
        }
    }

    result.image = image;
    return result;
}

SafePngReader::Result SafePngReader::readFile (const juce::File& file, Limits limits)
{
    juce::MemoryBlock data;
    Result result;

    if (!SafeFileReader::read (file, maximumFileBytes, data, result.error))
        return result;

    return decode (data.getData(), data.getSize(), limits);
}

} // namespace quarn::skin
