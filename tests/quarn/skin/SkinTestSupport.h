#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <png.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <sstream>
#include <vector>

namespace quarn::skin::test
{

/** Captures the debug output (which goes to std::cerr on Linux) for as long as it lives. */
class DebugOutputCapture
{
public:
    DebugOutputCapture() :
        previous (std::cerr.rdbuf (captured.rdbuf())) {}
    ~DebugOutputCapture() { std::cerr.rdbuf (previous); }

    /** Every line written so far. */
    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addLines (juce::String (captured.str()));
        result.removeEmptyStrings();
        return result;
    }

    /** How many lines contain the text. */
    int count (const juce::String& text) const
    {
        int n = 0;
        for (const auto& line : lines())
            n += line.contains (text) ? 1 : 0;
        return n;
    }

    /** All lines, for failure messages. */
    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

/** A PNG of the given size written by the framework's encoder (a trusted writer of valid files). */
inline juce::MemoryBlock encodePng (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

/** A PNG of straight (not premultiplied) RGBA pixels of one colour, written by libpng's own encoder. */
inline juce::MemoryBlock straightRgbaPng (int width, int height, juce::uint8 r, juce::uint8 g, juce::uint8 b, juce::uint8 a)
{
    std::vector<png_byte> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert (pixels.end(), {r, g, b, a});

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory (&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    juce::MemoryBlock png (size);
    if (png_image_write_to_memory (&image, png.getData(), &size, 0, pixels.data(), 0, nullptr) == 0)
        size = 0;
    png.setSize (size);
    return png;
}

/** CRC-32 of the PNG format (ISO 3309, the polynomial 0xedb88320 reflected), bit by bit. */
inline juce::uint32 crc32 (const juce::uint8* data, size_t size)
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

inline void putBigEndian (juce::uint8* at, juce::uint32 value)
{
    at[0] = (juce::uint8) (value >> 24);
    at[1] = (juce::uint8) (value >> 16);
    at[2] = (juce::uint8) (value >> 8);
    at[3] = (juce::uint8)value;
}

/** A small valid PNG whose header is rewritten to claim another size (with a correct CRC, so that only
    the size is wrong): what a 3 KB file claiming 100000 × 100000 pixels looks like. */
inline juce::MemoryBlock pngClaiming (juce::uint32 width, juce::uint32 height)
{
    auto png = encodePng (16, 16, juce::Colours::red);
    auto* bytes = static_cast<juce::uint8*> (png.getData());
    // Signature (8), IHDR length (4) and type (4), then width and height; the CRC covers type and data.
    putBigEndian (bytes + 16, width);
    putBigEndian (bytes + 20, height);
    putBigEndian (bytes + 29, crc32 (bytes + 12, 17));
    return png;
}

/** Points $XDG_CONFIG_HOME at a temporary folder of its own for as long as it lives, so that the
    user's default-skin file a test reads or writes is never the real one. */
class ScopedConfigHome
{
public:
    ScopedConfigHome() :
        folder (juce::File::createTempFile ("config-home"))
    {
        folder.createDirectory();
        if (const auto* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old, hadPrevious = true;
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigHome()
    {
        if (hadPrevious)
            ::setenv ("XDG_CONFIG_HOME", previous.c_str(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
        folder.deleteRecursively();
    }

    /** The folder $XDG_CONFIG_HOME names. */
    const juce::File& getFolder() const { return folder; }
    /** The user's default-skin file inside it. */
    juce::File defaultSkinFile() const { return folder.getChildFile ("orvane/default_skin.ini"); }

private:
    juce::File folder;
    std::string previous;
    bool hadPrevious = false;
};

/** A temporary folder in which a test writes a skin file and its images. */
class SkinFolder
{
public:
    SkinFolder() :
        folder (juce::File::createTempFile ("skin-test"))
    {
        folder.createDirectory();
    }

    ~SkinFolder() { folder.deleteRecursively(); }

    /** The folder itself. */
    const juce::File& getFolder() const { return folder; }

    /** Writes a skin file with the given text. */
    juce::File writeSkin (const juce::String& xml, const juce::String& fileName = "Test.skin") const
    {
        const auto file = folder.getChildFile (fileName);
        file.replaceWithText (xml);
        return file;
    }

    /** Writes a PNG image of one colour (alpha included) into a sub-folder (empty: the folder itself). */
    juce::File writeImage (const juce::String& path, int width, int height,
                           juce::Colour colour = juce::Colours::white) const
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        const auto file = folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return file;
    }

    /** Writes a file of the given bytes, its sub-folders created. */
    juce::File writeBytes (const juce::String& path, const juce::MemoryBlock& bytes) const
    {
        const auto file = folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

private:
    juce::File folder;
};

} // namespace quarn::skin::test
